#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "variant/bits.h"

namespace megalo {

struct TraitField {
  std::string_view name;
  uint32_t width;
};

inline constexpr size_t kTraitCount = 34;
extern const std::array<TraitField, kTraitCount> kTraitFields;

struct PlayerTraits {
  std::array<uint8_t, kTraitCount> trait_values{};
  std::optional<uint16_t> optional_value;  // the 9-bit value that may precede camo
};

template <class Reader>
Result<PlayerTraits> read_player_traits(Reader& reader);

}  // namespace megalo
