#include "variant/player_traits.h"

namespace megalo {

const std::array<TraitField, kTraitCount> kTraitFields = {{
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

// The optional value sits just before camo.
static constexpr size_t kCamo = 26;

template <class Reader>
Result<PlayerTraits> read_player_traits(Reader& reader) {
  PlayerTraits traits;
  for (size_t i = 0; i < kTraitCount; ++i) {
    if (i == kCamo) {
      auto present = reader.read_bool("optional_present");
      if (!present) return std::move(present.error());
      if (*present) {
        auto value = reader.read_bits(9, "optional_value");
        if (!value) return std::move(value.error());
        traits.optional_value = static_cast<uint16_t>(*value);
      }
    }
    auto value = reader.read_bits(kTraitFields[i].width, kTraitFields[i].name);
    if (!value) return std::move(value.error());
    traits.trait_values[i] = static_cast<uint8_t>(*value);
  }
  return traits;
}

// The validator's reader, and the hooked one of explain, dump and build.
template Result<PlayerTraits> read_player_traits(BitReader&);
template Result<PlayerTraits> read_player_traits(HookedBitReader&);

}  // namespace megalo
