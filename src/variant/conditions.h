/*
 * Holds a script condition in memory: the header values read for every condition and a variant of
 * operand structs, one for each supported type (1, 2, 3 and 5). Each struct defaults its equality,
 * so whole decoded conditions compare field by field.
 */
#pragma once

#include <cstdint>
#include <variant>

#include "variant/operands.h"

namespace quellix {

struct compare_condition {  // type 1
  variable_operand left;
  variable_operand right;
  // Holds the 3-bit code as read_compare stores it after check_comparison has judged it.
  uint8_t comparison = 0;
  bool operator==(const compare_condition&) const = default;
};

struct object_pair_condition {  // type 2
  object_operand first;
  object_operand second;
  bool operator==(const object_pair_condition&) const = default;
};

struct player_condition {  // type 3
  player_operand player;
  uint8_t value = 0;  // 5 bits
  bool operator==(const player_condition&) const = default;
};

struct timer_condition {  // type 5
  timer_operand timer;
  bool operator==(const timer_condition&) const = default;
};

struct script_condition {
  uint8_t type = 0;
  bool header_flag = false;
  uint16_t header_value_9 = 0;
  uint16_t header_value_10 = 0;
  // After a successful decode, the held alternative matches type. A default-constructed condition
  // holds a compare_condition, with type 0.
  std::variant<compare_condition, object_pair_condition, player_condition, timer_condition> operands;
  bool operator==(const script_condition&) const = default;
};

template <class Reader>
decode_result<script_condition> read_condition(Reader& reader);
// The same, decoding into a condition already in place (the list decoder's way).
template <class Reader>
decode_status read_condition_into(Reader& reader, script_condition& condition);

}  // namespace quellix
