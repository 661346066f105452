/*
 * Holds, for each accepted action type, a record whose fields follow the order in which the
 * decoder reads them. Each record's defaulted == compares those fields, so two decoded actions
 * compare equal only when they carry the same values. script_action keeps the raw type beside the
 * variant, and equality compares both.
 */
#pragma once
// Actions of the Megalo script: one record per accepted type, holding its operands in stream
// order. Types that share a layout (54/55, 64/65, 4/12) stay distinct alternatives.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "variant/operands.h"

namespace quellix {

struct score_action {  // 1
  // The tag is read first and picks which alternative target holds; the decoder keeps the two in
  // step.
  uint8_t target_tag = 0;  // 0 team, 1 player
  std::variant<team_operand, player_operand> target;
  uint8_t op = 0;
  number_operand number;
  bool operator==(const score_action&) const = default;
};

struct create_object_action {  // 2
  optional_field value_11;
  object_operand first;
  object_operand second;
  optional_field value_4;
  // A 3-bit value, 0..7.
  uint8_t value_3 = 0;
  // Three 8-bit values, read in index order.
  std::array<uint8_t, 3> values_8{};
  int16_t index = -1;  // 8-bit index or none
  bool operator==(const create_object_action&) const = default;
};

struct object_action {  // 3
  object_operand object;
  bool operator==(const object_action&) const = default;
};

// Type appears only in the name, making 4 and 12 different alternatives of the variant.
template <int Type>
struct object_player_set_action {  // 4, 12
  object_operand object;
  player_set players;
  bool operator==(const object_player_set_action&) const = default;
};

struct waypoint_icon_action {  // 5
  object_operand object;
  // A stored index minus one: -1 means none, and 11 is never held after decoding.
  int8_t icon = -1;
  bool operator==(const waypoint_icon_action&) const = default;
};

struct variable_action {  // 9
  variable_operand left;
  variable_operand right;
  // A 4-bit operator that check_operator accepted.
  uint8_t op = 0;
  bool operator==(const variable_action&) const = default;
};

struct apply_traits_action {  // 11
  player_operand player;
  // 4 bits, 0..15.
  uint8_t script_traits_index = 0;
  bool operator==(const apply_traits_action&) const = default;
};

struct object_player_action {  // 19
  object_operand object;
  player_operand player;
  bool operator==(const object_player_action&) const = default;
};

struct flag_value_action {  // 20
  // flag is the top bit of one 9-bit field and value its low 8 bits.
  bool flag = false;
  uint8_t value = 0;
  bool operator==(const flag_value_action&) const = default;
};

struct empty_action {  // 21
  bool operator==(const empty_action&) const = default;
};

struct number_pair_action {  // 25
  number_operand first;
  number_operand second;
  bool operator==(const number_pair_action&) const = default;
};

struct player_pair_action {  // 29
  player_operand first;
  player_operand second;
  bool operator==(const player_pair_action&) const = default;
};

struct player_object_action {  // 40
  player_operand player;
  object_operand object;
  bool operator==(const player_object_action&) const = default;
};

struct object_value_action {  // 44
  object_operand object;
  uint8_t value = 0;  // 2 bits
  bool operator==(const object_value_action&) const = default;
};

template <int Type>
struct object_number_action {  // 54, 55
  object_operand object;
  number_operand number;
  bool operator==(const object_number_action&) const = default;
};

template <int Type>
struct object_operator_action {  // 64, 65
  object_operand object;
  uint8_t op = 0;
  number_operand number;
  bool operator==(const object_operator_action&) const = default;
};

struct object_pair_number_action {  // 66
  object_operand first;
  object_operand second;
  number_operand number;
  bool operator==(const object_pair_number_action&) const = default;
};

struct team_or_player_pair_action {  // 75, and 76 with the number
  // For example, a stored 5 is held as 4, and stored 0 and 1 are both held as 0.
  uint16_t value = 0;  // stored value minus one; a stored 0 is held as 0
  team_or_player_operand first;
  team_or_player_operand second;
  // Present only for type 76.
  std::optional<number_operand> number;
  bool operator==(const team_or_player_pair_action&) const = default;
};

struct random_object_action {  // 96
  object_operand first;
  object_operand second;
  // A 4-bit label; an absent label is refused, so a decoded action always has one.
  uint8_t label = 0;
  bool operator==(const random_object_action&) const = default;
};

using action_operands =
    std::variant<score_action, create_object_action, object_action, object_player_set_action<4>,
                 waypoint_icon_action, variable_action, apply_traits_action, object_player_set_action<12>,
                 object_player_action, flag_value_action, empty_action, number_pair_action, player_pair_action,
                 player_object_action, object_value_action, object_number_action<54>, object_number_action<55>,
                 object_operator_action<64>, object_operator_action<65>, object_pair_number_action,
                 team_or_player_pair_action, random_object_action>;

// A default action has type 0 and holds a default score_action, the variant's first alternative.
struct script_action {
  uint8_t type = 0;
  action_operands operands;
  bool operator==(const script_action&) const = default;
};

// The action that applies script traits; its index is judged against the finished variant.
inline constexpr uint8_t apply_traits_type = 11;

// Decodes one action from reader into a new script_action, or returns the decode error.
template <class Reader>
decode_result<script_action> read_action(Reader& reader);
// The same, decoding into an action already in place (the list decoder's way).
template <class Reader>
decode_status read_action_into(Reader& reader, script_action& action);

}  // namespace quellix
