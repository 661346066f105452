// Any byte string the validator accepts: dump it, build the dump, and the bytes come back the
// same; dumping them again gives the same JSON.
#include <cstdlib>
#include <cstring>

#include "variant/variant_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t empty_input = 0;
  const uint8_t* bytes = size == 0 ? &empty_input : data;
  const quellix::field_map map = quellix::map_fields(bytes, size);
  if (map.refusal) return 0;
  const std::string json = quellix::dump_json(map);
  auto encoded = quellix::encode_variant_json(json);
  if (!encoded || encoded->refusal) std::abort();
  if (encoded->bytes.size() != size || std::memcmp(encoded->bytes.data(), bytes, size) != 0) std::abort();
  const quellix::field_map again = quellix::map_fields(encoded->bytes.data(), encoded->bytes.size());
  if (again.refusal || quellix::dump_json(again) != json) std::abort();
  return 0;
}
