// The sample variants the sandbox tests stage: the committed files, the header beside them and
// the validator agree.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/simulation/data/sample_variants.h"
#include "variant/validate.h"

namespace quellix {
namespace {

std::vector<uint8_t> read_data(const char* name) {
  std::ifstream file(std::string(SIMULATION_DATA_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SampleVariants, FilesMatchTheHeaderAndAreValid) {
  const struct {
    const char* file;
    const unsigned char* bytes;
    std::size_t size;
  } samples[] = {
      {"smallest.mglo", sample_variant_smallest, sizeof sample_variant_smallest},
      {"scripted.mglo", sample_variant_scripted, sizeof sample_variant_scripted},
  };
  for (const auto& s : samples) {
    std::vector<uint8_t> file = read_data(s.file);
    EXPECT_EQ(file, std::vector<uint8_t>(s.bytes, s.bytes + s.size)) << s.file;
    EXPECT_EQ(validate_variant(file.data(), file.size()), 0) << s.file;
    // The sandbox tests make an invalid variant by adding one byte: 8 unread bits at the end.
    file.push_back(0);
    EXPECT_EQ(validate_variant(file.data(), file.size()), 1) << s.file;
  }
}

}  // namespace
}  // namespace quellix
