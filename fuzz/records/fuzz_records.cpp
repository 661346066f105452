// Arbitrary bytes as a records file, and as an image: the file's records are resolved against the
// image the same bytes describe, when they describe a small one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_file.h"
#include "records/resolve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const records_file file = parse_records_file(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const record_refusal& r : file.refusals) {
    if (refusal_text("f", r).empty()) std::abort();
  }
  image_view image{};
  std::string reason;
  if (!read_pe_headers(data, size, &image.headers, &reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (image.headers.size_of_image > (1u << 20)) return 0;
  std::vector<std::uint8_t> bytes(image.headers.size_of_image + 8, 0);
  std::memcpy(bytes.data(), data, size < bytes.size() ? size : bytes.size());
  image.base = bytes.data();
  for (const file_record& record : file.records) {
    if (record.type != record_type::build) continue;
    build_record out{};
    record_refusal refusal{};
    if (resolve_build_record(image, record, &out, &refusal) && !check_build_record(image.headers, out).empty()) std::abort();
  }
  return 0;
}
