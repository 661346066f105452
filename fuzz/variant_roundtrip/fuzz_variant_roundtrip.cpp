// Any byte string the validator accepts: dump it, build the dump, and the bytes come back the
// same; dumping them again gives the same JSON.
#include <cstdlib>
#include <cstring>

#include "variant/variant_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kEmpty = 0;
  const uint8_t* bytes = size == 0 ? &kEmpty : data;
  const megalo::FieldMap map = megalo::map_fields(bytes, size);
  if (map.refusal) return 0;
  const std::string json = megalo::dump_json(map);
  auto encoded = megalo::encode_variant_json(json);
  if (!encoded || encoded->refusal) std::abort();
  if (encoded->bytes.size() != size || std::memcmp(encoded->bytes.data(), bytes, size) != 0) std::abort();
  const megalo::FieldMap again = megalo::map_fields(encoded->bytes.data(), encoded->bytes.size());
  if (again.refusal || megalo::dump_json(again) != json) std::abort();
  return 0;
}
