// Any byte string through the C entry: an answer of -1, 0 or 1, never a crash. The field map of
// explain and dump decodes with the hooked reader, the validator with the plain one: both are
// the same decoders, and they give the same verdict and the same reason.
#include <cstdlib>
#include <string>

#include "variant/field_map.h"
#include "variant/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t empty_input = 0;
  const uint8_t* bytes = size == 0 ? &empty_input : data;
  char reason[512];
  const int32_t status = validate_variant_reason(bytes, size, reason, sizeof reason);
  if (status != 0 && status != 1) std::abort();
  const quellix::field_map map = quellix::map_fields(bytes, size);
  if (map.refusal.has_value() != (status == 1)) std::abort();
  if (map.refusal && quellix::describe(map.refusal->error).substr(0, sizeof reason - 1) != reason) std::abort();
  return 0;
}
