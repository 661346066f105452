#pragma once
// The decoded Megalo game variant and the C++ entries over it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "variant/actions.h"
#include "variant/conditions.h"
#include "variant/player_traits.h"
#include "variant/result.h"
#include "variant/string_table.h"
#include "variant/triggers.h"

namespace quellix {

struct script_traits_entry {
  uint8_t name_index = 0;         // into game_variant::strings
  uint8_t description_index = 0;  // into game_variant::strings
  player_traits traits;
};

struct object_filter {
  int8_t string_index = -1;
  int8_t constraint_index = -1;  // only with the middle constraint flag
};

// Kept settings values, in stream order (the last one is the 16-bit field of the script section).
inline constexpr size_t settings_count = 17;

struct game_variant {
  uint32_t encoding_version = 0;
  std::array<uint16_t, settings_count> settings{};
  std::array<player_traits, 2> settings_traits;

  std::vector<script_traits_entry> script_traits;
  string_table strings;
  std::vector<script_condition> conditions;
  std::vector<script_action> actions;
  std::vector<script_trigger> triggers;
  std::vector<uint8_t> global_number_fields;
  // Counts of global players, global objects, player numbers, object numbers, object objects.
  std::array<uint8_t, 5> variable_counts{};
  std::array<std::optional<uint16_t>, 7> optional_indices;
  std::vector<uint16_t> flag_indices;  // increasing
  std::vector<object_filter> object_filters;
};

// What the simulation's fixed stores hold.
inline constexpr uint64_t variant_byte_limit = 20480;
inline constexpr uint64_t script_traits_limit = 16;
inline constexpr uint64_t condition_limit = 2133;
inline constexpr uint64_t action_limit = 1297;
inline constexpr uint64_t trigger_limit = 3165;
inline constexpr uint64_t object_filter_limit = 16;

// Reads the whole stream, first bit to last; the limits that are judged while reading are.
decode_result<game_variant> decode_variant(const uint8_t* data, uint64_t length);

// Where a refusal of check_variant points: the refused field's path in the field map (as
// explain prints it) and the values that field may take.
struct checked_field {
  std::string path;
  std::string allowed;
};

// The limits judged on the finished variant. refused_field, when given, learns which field a
// refusal is about.
decode_status check_variant(const game_variant& variant, checked_field* refused_field = nullptr);

// The size limit alone, judged on the length: no byte is read.
decode_status check_variant_size(uint64_t length);

// The size limit, decode_variant and check_variant, in that order: what validate_variant
// answers, with the decoded variant or the reason for refusing it.
decode_result<game_variant> read_valid_variant(const uint8_t* data, uint64_t length);

}  // namespace quellix
