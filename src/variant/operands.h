#pragma once
// Operand families of the Megalo script. Each record keeps its tag and the values read for it;
// fields the tag does not have stay zero. Index-or-none fields hold the stored value minus one.

#include <cstdint>
#include <variant>

#include "variant/bits.h"

namespace megalo {

struct NumberOperand {
  uint8_t tag = 0;
  int32_t value = 0;  // 16-bit constant, 5-bit value or 4-bit value; tag 7: index or none
  uint8_t extra = 0;  // the 3-bit value of tags 1 and 2
  bool operator==(const NumberOperand&) const = default;
};

struct ObjectOperand {
  uint8_t tag = 0;
  uint8_t value = 0;  // 5 bits
  uint8_t extra = 0;  // the 2-bit value of tags 1 and 2
  bool operator==(const ObjectOperand&) const = default;
};

struct PlayerOperand {
  uint8_t tag = 0;
  uint8_t value = 0;
  bool operator==(const PlayerOperand&) const = default;
};

struct TeamOperand {
  uint8_t tag = 0;
  int8_t value = 0;  // tag 0: index or none; tags 4 and 5: a 5-bit value
  bool operator==(const TeamOperand&) const = default;
};

struct TimerOperand {
  uint8_t tag = 0;
  bool operator==(const TimerOperand&) const = default;
};

struct PlayerSet {
  uint8_t tag = 0;
  bool operator==(const PlayerSet&) const = default;
};

// The tag selects which operand is held: 0 number, 1 player, 2 object, 3 team.
struct VariableOperand {
  uint8_t tag = 0;
  std::variant<NumberOperand, PlayerOperand, ObjectOperand, TeamOperand> operand;
  bool operator==(const VariableOperand&) const = default;
};

// Tag 0 holds a team, 1 a player; 2 and 3 hold nothing.
struct TeamOrPlayerOperand {
  uint8_t tag = 0;
  std::variant<std::monostate, TeamOperand, PlayerOperand> operand;
  bool operator==(const TeamOrPlayerOperand&) const = default;
};

struct OptionalValue {
  bool present = false;
  uint16_t value = 0;
  bool operator==(const OptionalValue&) const = default;
};

Result<NumberOperand> read_number_operand(BitReader& reader);
Result<ObjectOperand> read_object_operand(BitReader& reader);
Result<PlayerOperand> read_player_operand(BitReader& reader);
Result<TeamOperand> read_team_operand(BitReader& reader);
Result<TimerOperand> read_timer_operand(BitReader& reader);
Result<PlayerSet> read_player_set(BitReader& reader);
Result<VariableOperand> read_variable_operand(BitReader& reader);
Result<TeamOrPlayerOperand> read_team_or_player_operand(BitReader& reader);
// Each reads its fields into the record the caller has scoped (tag, value, index, extra; a
// nested operand as "operand").
// A flag bit (1 = absent), then n bits when present.
Result<OptionalValue> read_optional_value(BitReader& reader, uint32_t width);

// Judge a value just read through reader.
Result<uint8_t> check_comparison(const BitReader& reader, uint64_t value);
Result<uint8_t> check_operator(const BitReader& reader, uint64_t value);

}  // namespace megalo
