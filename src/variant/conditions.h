#pragma once

#include <cstdint>
#include <variant>

#include "variant/operands.h"

namespace quellix {

struct CompareCondition {  // type 1
  VariableOperand left;
  VariableOperand right;
  uint8_t comparison = 0;
  bool operator==(const CompareCondition&) const = default;
};

struct ObjectPairCondition {  // type 2
  ObjectOperand first;
  ObjectOperand second;
  bool operator==(const ObjectPairCondition&) const = default;
};

struct PlayerCondition {  // type 3
  PlayerOperand player;
  uint8_t value = 0;  // 5 bits
  bool operator==(const PlayerCondition&) const = default;
};

struct TimerCondition {  // type 5
  TimerOperand timer;
  bool operator==(const TimerCondition&) const = default;
};

struct Condition {
  uint8_t type = 0;
  bool header_flag = false;
  uint16_t header_value_9 = 0;
  uint16_t header_value_10 = 0;
  std::variant<CompareCondition, ObjectPairCondition, PlayerCondition, TimerCondition> operands;
  bool operator==(const Condition&) const = default;
};

template <class Reader>
decode_result<Condition> read_condition(Reader& reader);
// The same, decoding into a condition already in place (the list decoder's way).
template <class Reader>
decode_status read_condition_into(Reader& reader, Condition& condition);

}  // namespace quellix
