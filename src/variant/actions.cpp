#include "variant/actions.h"

#include <string>

namespace megalo {

namespace {

// Each reads one field into its destination, so that an action reads as the list of its fields.
Status get(BitReader& r, NumberOperand& out) { return store(read_number_operand(r), out); }
Status get(BitReader& r, ObjectOperand& out) { return store(read_object_operand(r), out); }
Status get(BitReader& r, PlayerOperand& out) { return store(read_player_operand(r), out); }
Status get(BitReader& r, PlayerSet& out) { return store(read_player_set(r), out); }
Status get(BitReader& r, VariableOperand& out) { return store(read_variable_operand(r), out); }
Status get(BitReader& r, TeamOrPlayerOperand& out) { return store(read_team_or_player_operand(r), out); }

template <class T>
Status get_bits(BitReader& r, uint32_t width, T& out) {
  auto value = r.read_bits(width);
  if (!value) return std::move(value.error());
  out = static_cast<T>(*value);
  return {};
}

Status get_operator(BitReader& r, uint8_t& out) {
  auto raw = r.read_bits(4);
  if (!raw) return std::move(raw.error());
  return store(check_operator(*raw), out);
}

Status read_fields(BitReader& r, ScoreAction& a) {
  MEGALO_TRY(get_bits(r, 2, a.target_tag));
  if (a.target_tag == 0) {
    auto team = read_team_operand(r);
    if (!team) return std::move(team.error());
    a.target = *team;
  } else if (a.target_tag == 1) {
    auto player = read_player_operand(r);
    if (!player) return std::move(player.error());
    a.target = *player;
  } else {
    return DecodeError::invalid("score target " + std::to_string(a.target_tag));
  }
  MEGALO_TRY(get_operator(r, a.op));
  return get(r, a.number);
}

Status read_fields(BitReader& r, CreateObjectAction& a) {
  MEGALO_TRY(store(read_optional_value(r, 11), a.value_11));
  MEGALO_TRY(get(r, a.first));
  MEGALO_TRY(get(r, a.second));
  MEGALO_TRY(store(read_optional_value(r, 4), a.value_4));
  MEGALO_TRY(get_bits(r, 3, a.value_3));
  for (auto& v : a.values_8) MEGALO_TRY(get_bits(r, 8, v));
  auto index = r.read_index_or_none(8);
  if (!index) return std::move(index.error());
  a.index = static_cast<int16_t>(*index);
  return {};
}

Status read_fields(BitReader& r, ObjectAction& a) { return get(r, a.object); }

template <int T>
Status read_fields(BitReader& r, ObjectPlayerSetAction<T>& a) {
  MEGALO_TRY(get(r, a.object));
  return get(r, a.players);
}

Status read_fields(BitReader& r, WaypointIconAction& a) {
  MEGALO_TRY(get(r, a.object));
  auto icon = r.read_index_or_none(5);
  if (!icon) return std::move(icon.error());
  if (*icon == 11) return DecodeError::invalid("territory waypoint icon");
  a.icon = static_cast<int8_t>(*icon);
  return {};
}

Status read_fields(BitReader& r, VariableAction& a) {
  MEGALO_TRY(get(r, a.left));
  MEGALO_TRY(get(r, a.right));
  return get_operator(r, a.op);
}

Status read_fields(BitReader& r, ApplyTraitsAction& a) {
  MEGALO_TRY(get(r, a.player));
  return get_bits(r, 4, a.script_traits_index);
}

Status read_fields(BitReader& r, ObjectPlayerAction& a) {
  MEGALO_TRY(get(r, a.object));
  return get(r, a.player);
}

Status read_fields(BitReader& r, FlagValueAction& a) {
  // One 9-bit read: the flag is its top bit.
  uint16_t pair = 0;
  MEGALO_TRY(get_bits(r, 9, pair));
  a.flag = (pair >> 8) != 0;
  a.value = static_cast<uint8_t>(pair & 0xff);
  return {};
}

Status read_fields(BitReader&, EmptyAction&) { return {}; }

Status read_fields(BitReader& r, NumberPairAction& a) {
  MEGALO_TRY(get(r, a.first));
  return get(r, a.second);
}

Status read_fields(BitReader& r, PlayerPairAction& a) {
  MEGALO_TRY(get(r, a.first));
  return get(r, a.second);
}

Status read_fields(BitReader& r, PlayerObjectAction& a) {
  MEGALO_TRY(get(r, a.player));
  return get(r, a.object);
}

Status read_fields(BitReader& r, ObjectValueAction& a) {
  MEGALO_TRY(get(r, a.object));
  return get_bits(r, 2, a.value);
}

template <int T>
Status read_fields(BitReader& r, ObjectNumberAction<T>& a) {
  MEGALO_TRY(get(r, a.object));
  return get(r, a.number);
}

template <int T>
Status read_fields(BitReader& r, ObjectOperatorAction<T>& a) {
  MEGALO_TRY(get(r, a.object));
  MEGALO_TRY(get_operator(r, a.op));
  return get(r, a.number);
}

Status read_fields(BitReader& r, ObjectPairNumberAction& a) {
  MEGALO_TRY(get(r, a.first));
  MEGALO_TRY(get(r, a.second));
  return get(r, a.number);
}

Status read_pair(BitReader& r, TeamOrPlayerPairAction& a, bool with_number) {
  uint16_t stored = 0;
  MEGALO_TRY(get_bits(r, 10, stored));
  a.value = stored == 0 ? 0 : static_cast<uint16_t>(stored - 1);
  MEGALO_TRY(get(r, a.first));
  MEGALO_TRY(get(r, a.second));
  if (!with_number) return {};
  NumberOperand number;
  MEGALO_TRY(get(r, number));
  a.number = number;
  return {};
}

Status read_fields(BitReader& r, RandomObjectAction& a) {
  MEGALO_TRY(get(r, a.first));
  MEGALO_TRY(get(r, a.second));
  auto label = read_optional_value(r, 4);
  if (!label) return std::move(label.error());
  if (!label->present) return DecodeError::invalid("a random object with no label");
  a.label = static_cast<uint8_t>(label->value);
  return {};
}

template <class T>
Status read_as(BitReader& r, Action& action) {
  return read_fields(r, action.operands.emplace<T>());
}

}  // namespace

Status read_action_into(BitReader& reader, Action& action) {
  auto raw = reader.read_bits(7);
  if (!raw) return std::move(raw.error());
  const auto type = static_cast<uint8_t>(*raw);
  action.type = type;
  switch (type) {
    case 1: return read_as<ScoreAction>(reader, action);
    case 2: return read_as<CreateObjectAction>(reader, action);
    case 3: return read_as<ObjectAction>(reader, action);
    case 4: return read_as<ObjectPlayerSetAction<4>>(reader, action);
    case 5: return read_as<WaypointIconAction>(reader, action);
    case 9: return read_as<VariableAction>(reader, action);
    case 11: return read_as<ApplyTraitsAction>(reader, action);
    case 12: return read_as<ObjectPlayerSetAction<12>>(reader, action);
    case 19: return read_as<ObjectPlayerAction>(reader, action);
    case 20: return read_as<FlagValueAction>(reader, action);
    case 21: return read_as<EmptyAction>(reader, action);
    case 25: return read_as<NumberPairAction>(reader, action);
    case 29: return read_as<PlayerPairAction>(reader, action);
    case 40: return read_as<PlayerObjectAction>(reader, action);
    case 44: return read_as<ObjectValueAction>(reader, action);
    case 54: return read_as<ObjectNumberAction<54>>(reader, action);
    case 55: return read_as<ObjectNumberAction<55>>(reader, action);
    case 64: return read_as<ObjectOperatorAction<64>>(reader, action);
    case 65: return read_as<ObjectOperatorAction<65>>(reader, action);
    case 66: return read_as<ObjectPairNumberAction>(reader, action);
    case 75:
    case 76: return read_pair(reader, action.operands.emplace<TeamOrPlayerPairAction>(), type == 76);
    case 96: return read_as<RandomObjectAction>(reader, action);
    default: return DecodeError::invalid("action type " + std::to_string(type));
  }
}

Result<Action> read_action(BitReader& reader) {
  Action action;
  MEGALO_TRY(read_action_into(reader, action));
  return action;
}

}  // namespace megalo
