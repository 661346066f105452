// Decode any byte string and dump what is valid as JSON, as quellix-variant dump does.
#include <cstdlib>

#include "variant/validate.h"
#include "variant/variant.h"
#include "variant/variant_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t empty_input = 0;
  const uint8_t* bytes = size == 0 ? &empty_input : data;
  const quellix::field_map map = quellix::map_fields(bytes, size);
  if (!map.refusal) {
    const std::string json = quellix::dump_json(map);
    if (json.empty() || json.front() != '{') std::abort();
  } else if (quellix::describe(map.refusal->error).empty()) {
    std::abort();
  }
  // The field map, the C entry and the C++ entry agree.
  auto checked = quellix::read_valid_variant(bytes, size);
  if ((validate_variant(bytes, size) == 0) != checked.ok()) std::abort();
  if (checked.ok() == map.refusal.has_value()) std::abort();
  return 0;
}
