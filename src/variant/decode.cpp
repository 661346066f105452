#include "variant/header.h"
#include "variant/script_section.h"
#include "variant/variant.h"

namespace megalo {

Result<Variant> decode_variant(const uint8_t* data, uint64_t length) {
  BitReader reader(data, length);
  Variant variant;
  MEGALO_TRY(read_header_and_settings(reader, variant));
  MEGALO_TRY(read_script_section(reader, variant));
  return variant;
}

}  // namespace megalo
