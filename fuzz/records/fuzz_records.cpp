// Arbitrary bytes as a records file, and as an image: the file's records are resolved against the
// image the same bytes describe, when they describe a small one, in one pass and entry by entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_file.h"
#include "records/resolve.h"

namespace quellix {
namespace {

int fuzz_records(const std::uint8_t* data, std::size_t size) {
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
    // A record's signatures are searched in one pass; each entry on its own must find the same.
    std::uint32_t at[simulation_entry_count] = {};
    record_refusal refusal{};
    bool resolved = false;
    const record_entry* entries = build_entries;
    if (record.type == record_type::build) {
      build_record out{};
      resolved = resolve_build_record(image, record, &out, &refusal);
      if (resolved && !check_build_record(image.headers, out).empty()) std::abort();
      for (int i = 0; resolved && i < build_entry_count; ++i) at[i] = build_entry_value(out, i);
    } else {
      simulation_offsets out{};
      resolved = resolve_simulation_record(image, record, &out, &refusal);
      std::memcpy(at, out.at, sizeof at);
      entries = simulation_entries;
    }
    for (std::size_t i = 0; resolved && i < record.entries.size(); ++i) {
      std::uint32_t alone = 0;
      if (!resolve_entry(image, record.entries[i], entries[i], &alone, &reason) || alone != at[i]) std::abort();
    }
  }
  return 0;
}

}  // namespace
}  // namespace quellix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quellix::fuzz_records(data, size);
}
