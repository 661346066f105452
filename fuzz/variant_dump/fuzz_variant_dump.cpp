// Decode any byte string and dump what decodes as JSON, as quellix-variant dump does.
#include <cstdlib>

#include "variant/json.h"
#include "variant/validate.h"
#include "variant/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kEmpty = 0;
  const uint8_t* bytes = size == 0 ? &kEmpty : data;
  auto decoded = megalo::decode_variant(bytes, size);
  if (decoded) {
    const std::string json = megalo::variant_to_json(*decoded);
    if (json.empty() || json.front() != '{') std::abort();
  } else {
    if (megalo::describe(decoded.error()).empty()) std::abort();
  }
  // The C entry and the C++ entry agree.
  auto checked = megalo::read_valid_variant(bytes, size);
  if ((validate_variant(bytes, size) == 0) != checked.ok()) std::abort();
  return 0;
}
