/*
 * Describes the bit layout of a player-traits record as a table of field names and widths, and
 * holds the decoded values in table order. The 34 widths add up to 116 bits. The optional value's
 * present bit brings a record to 117 bits, or to 126 when its 9 bits follow.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "variant/bits.h"

namespace quellix {

struct trait_field {
  std::string_view name;
  uint32_t width;
};

inline constexpr size_t trait_count = 34;
inline constexpr std::array<trait_field, trait_count> trait_fields = {{
    {"damage_resistance", 4}, {"health", 3}, {"health_regen", 4}, {"shields", 3},
    {"shield_regen", 4}, {"overshield_regen", 4}, {"headshot_immunity", 2}, {"vampirism", 3},
    {"assassination_immunity", 2}, {"cannot_die", 2}, {"damage", 4}, {"melee_damage", 4},
    {"primary_weapon", 8}, {"secondary_weapon", 8}, {"grenades", 4}, {"infinite_ammo", 2},
    {"grenade_regen", 2}, {"weapon_pickup", 2}, {"ability_usage", 2}, {"abilities_drop", 2},
    {"infinite_ability", 2}, {"ability", 8}, {"speed", 5}, {"gravity", 4},
    {"vehicle_use", 4}, {"double_jump", 2}, {"camo", 3}, {"waypoint", 2},
    {"name_visible", 2}, {"aura", 3}, {"forced_color", 4}, {"radar", 3},
    {"radar_range", 3}, {"directional_damage", 2},
}};

struct player_traits {
  // Indexed like trait_fields. No width is above 8 bits, so each value fits a byte.
  std::array<uint8_t, trait_count> trait_values{};
  std::optional<uint16_t> optional_value;  // the 9-bit value that may precede camo
};

template <class Reader>
decode_result<player_traits> read_player_traits(Reader& reader);

}  // namespace quellix
