/*
 * Reads one player-traits record: each field of trait_fields in table order at its listed width,
 * with an optional 9-bit value read just before camo.
 */
#include "variant/player_traits.h"

#include "variant/decoder_instance.h"

namespace quellix {

// The optional value sits just before camo.
static constexpr size_t camo_field = 26;

template <class Reader>
decode_result<player_traits> read_player_traits(Reader& reader) {
  player_traits traits;
  for (size_t i = 0; i < trait_count; ++i) {
    // Here a set bit means present, the reverse of read_optional_value_into; when the bit is
    // clear, optional_value stays empty and camo follows at once.
    if (i == camo_field) {
      auto present = reader.read_bool("optional_present");
      if (!present) return std::move(present.error());
      if (*present) {
        auto value = reader.read_bits(9, "optional_value");
        if (!value) return std::move(value.error());
        traits.optional_value = static_cast<uint16_t>(*value);
      }
    }
    auto value = reader.read_bits(trait_fields[i].width, trait_fields[i].name);
    if (!value) return std::move(value.error());
    traits.trait_values[i] = static_cast<uint8_t>(*value);
  }
  return traits;
}

// For the reader this object is compiled for (decoder_instance.h).
template decode_result<player_traits> read_player_traits(instance_reader&);

}  // namespace quellix
