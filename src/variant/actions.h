#pragma once
// Actions of the Megalo script: one record per accepted type, holding its operands in stream
// order. Types that share a layout (54/55, 64/65, 4/12) stay distinct alternatives.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "variant/operands.h"

namespace quellix {

struct ScoreAction {  // 1
  uint8_t target_tag = 0;  // 0 team, 1 player
  std::variant<TeamOperand, PlayerOperand> target;
  uint8_t op = 0;
  NumberOperand number;
  bool operator==(const ScoreAction&) const = default;
};

struct CreateObjectAction {  // 2
  OptionalValue value_11;
  ObjectOperand first;
  ObjectOperand second;
  OptionalValue value_4;
  uint8_t value_3 = 0;
  std::array<uint8_t, 3> values_8{};
  int16_t index = -1;  // 8-bit index or none
  bool operator==(const CreateObjectAction&) const = default;
};

struct ObjectAction {  // 3
  ObjectOperand object;
  bool operator==(const ObjectAction&) const = default;
};

template <int Type>
struct ObjectPlayerSetAction {  // 4, 12
  ObjectOperand object;
  PlayerSet players;
  bool operator==(const ObjectPlayerSetAction&) const = default;
};

struct WaypointIconAction {  // 5
  ObjectOperand object;
  int8_t icon = -1;
  bool operator==(const WaypointIconAction&) const = default;
};

struct VariableAction {  // 9
  VariableOperand left;
  VariableOperand right;
  uint8_t op = 0;
  bool operator==(const VariableAction&) const = default;
};

struct ApplyTraitsAction {  // 11
  PlayerOperand player;
  uint8_t script_traits_index = 0;
  bool operator==(const ApplyTraitsAction&) const = default;
};

struct ObjectPlayerAction {  // 19
  ObjectOperand object;
  PlayerOperand player;
  bool operator==(const ObjectPlayerAction&) const = default;
};

struct FlagValueAction {  // 20
  bool flag = false;
  uint8_t value = 0;
  bool operator==(const FlagValueAction&) const = default;
};

struct EmptyAction {  // 21
  bool operator==(const EmptyAction&) const = default;
};

struct NumberPairAction {  // 25
  NumberOperand first;
  NumberOperand second;
  bool operator==(const NumberPairAction&) const = default;
};

struct PlayerPairAction {  // 29
  PlayerOperand first;
  PlayerOperand second;
  bool operator==(const PlayerPairAction&) const = default;
};

struct PlayerObjectAction {  // 40
  PlayerOperand player;
  ObjectOperand object;
  bool operator==(const PlayerObjectAction&) const = default;
};

struct ObjectValueAction {  // 44
  ObjectOperand object;
  uint8_t value = 0;  // 2 bits
  bool operator==(const ObjectValueAction&) const = default;
};

template <int Type>
struct ObjectNumberAction {  // 54, 55
  ObjectOperand object;
  NumberOperand number;
  bool operator==(const ObjectNumberAction&) const = default;
};

template <int Type>
struct ObjectOperatorAction {  // 64, 65
  ObjectOperand object;
  uint8_t op = 0;
  NumberOperand number;
  bool operator==(const ObjectOperatorAction&) const = default;
};

struct ObjectPairNumberAction {  // 66
  ObjectOperand first;
  ObjectOperand second;
  NumberOperand number;
  bool operator==(const ObjectPairNumberAction&) const = default;
};

struct TeamOrPlayerPairAction {  // 75, and 76 with the number
  uint16_t value = 0;  // stored value minus one; a stored 0 is held as 0
  TeamOrPlayerOperand first;
  TeamOrPlayerOperand second;
  std::optional<NumberOperand> number;
  bool operator==(const TeamOrPlayerPairAction&) const = default;
};

struct RandomObjectAction {  // 96
  ObjectOperand first;
  ObjectOperand second;
  uint8_t label = 0;
  bool operator==(const RandomObjectAction&) const = default;
};

using ActionOperands =
    std::variant<ScoreAction, CreateObjectAction, ObjectAction, ObjectPlayerSetAction<4>, WaypointIconAction,
                 VariableAction, ApplyTraitsAction, ObjectPlayerSetAction<12>, ObjectPlayerAction,
                 FlagValueAction, EmptyAction, NumberPairAction, PlayerPairAction, PlayerObjectAction,
                 ObjectValueAction, ObjectNumberAction<54>, ObjectNumberAction<55>, ObjectOperatorAction<64>,
                 ObjectOperatorAction<65>, ObjectPairNumberAction, TeamOrPlayerPairAction, RandomObjectAction>;

struct Action {
  uint8_t type = 0;
  ActionOperands operands;
  bool operator==(const Action&) const = default;
};

// The action that applies script traits; its index is judged against the finished variant.
inline constexpr uint8_t apply_traits_type = 11;

template <class Reader>
decode_result<Action> read_action(Reader& reader);
// The same, decoding into an action already in place (the list decoder's way).
template <class Reader>
decode_status read_action_into(Reader& reader, Action& action);

}  // namespace quellix
