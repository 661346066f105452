#include "variant/conditions.h"

#include <string>

namespace megalo {

namespace {

Status read_compare(BitReader& reader, CompareCondition& c) {
  MEGALO_TRY(store(read_variable_operand(reader), c.left));
  MEGALO_TRY(store(read_variable_operand(reader), c.right));
  auto raw = reader.read_bits(3);
  if (!raw) return std::move(raw.error());
  return store(check_comparison(*raw), c.comparison);
}

Status read_object_pair(BitReader& reader, ObjectPairCondition& c) {
  MEGALO_TRY(store(read_object_operand(reader), c.first));
  return store(read_object_operand(reader), c.second);
}

Status read_player(BitReader& reader, PlayerCondition& c) {
  MEGALO_TRY(store(read_player_operand(reader), c.player));
  auto value = reader.read_bits(5);
  if (!value) return std::move(value.error());
  c.value = static_cast<uint8_t>(*value);
  return {};
}

Status read_timer(BitReader& reader, TimerCondition& c) { return store(read_timer_operand(reader), c.timer); }

}  // namespace

Status read_condition_into(BitReader& reader, Condition& condition) {
  auto type = reader.read_bits(5);
  if (!type) return std::move(type.error());
  condition.type = static_cast<uint8_t>(*type);
  auto flag = reader.read_bool();
  if (!flag) return std::move(flag.error());
  condition.header_flag = *flag;
  auto value_9 = reader.read_bits(9);
  if (!value_9) return std::move(value_9.error());
  condition.header_value_9 = static_cast<uint16_t>(*value_9);
  auto value_10 = reader.read_bits(10);
  if (!value_10) return std::move(value_10.error());
  condition.header_value_10 = static_cast<uint16_t>(*value_10);

  // The type is judged only once the whole header is in.
  auto& operands = condition.operands;
  switch (condition.type) {
    case 1: return read_compare(reader, operands.emplace<CompareCondition>());
    case 2: return read_object_pair(reader, operands.emplace<ObjectPairCondition>());
    case 3: return read_player(reader, operands.emplace<PlayerCondition>());
    case 5: return read_timer(reader, operands.emplace<TimerCondition>());
    default: return DecodeError::invalid("condition type " + std::to_string(condition.type));
  }
}

Result<Condition> read_condition(BitReader& reader) {
  Condition condition;
  MEGALO_TRY(read_condition_into(reader, condition));
  return condition;
}

}  // namespace megalo
