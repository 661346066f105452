#include "variant/conditions.h"

#include <string>

namespace megalo {

namespace {

Result<CompareCondition> read_compare(BitReader& reader) {
  CompareCondition c;
  auto left = read_variable_operand(reader);
  if (!left) return std::move(left.error());
  c.left = *left;
  auto right = read_variable_operand(reader);
  if (!right) return std::move(right.error());
  c.right = *right;
  auto raw = reader.read_bits(3);
  if (!raw) return std::move(raw.error());
  auto comparison = check_comparison(*raw);
  if (!comparison) return std::move(comparison.error());
  c.comparison = *comparison;
  return c;
}

Result<ObjectPairCondition> read_object_pair(BitReader& reader) {
  auto first = read_object_operand(reader);
  if (!first) return std::move(first.error());
  auto second = read_object_operand(reader);
  if (!second) return std::move(second.error());
  return ObjectPairCondition{*first, *second};
}

Result<PlayerCondition> read_player(BitReader& reader) {
  auto player = read_player_operand(reader);
  if (!player) return std::move(player.error());
  auto value = reader.read_bits(5);
  if (!value) return std::move(value.error());
  return PlayerCondition{*player, static_cast<uint8_t>(*value)};
}

Result<TimerCondition> read_timer(BitReader& reader) {
  auto timer = read_timer_operand(reader);
  if (!timer) return std::move(timer.error());
  return TimerCondition{*timer};
}

template <class T>
Result<Condition> finish(Condition condition, Result<T> operands) {
  if (!operands) return std::move(operands.error());
  condition.operands = std::move(*operands);
  return condition;
}

}  // namespace

Result<Condition> read_condition(BitReader& reader) {
  Condition condition;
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
  switch (condition.type) {
    case 1: return finish(condition, read_compare(reader));
    case 2: return finish(condition, read_object_pair(reader));
    case 3: return finish(condition, read_player(reader));
    case 5: return finish(condition, read_timer(reader));
    default: return DecodeError::invalid("condition type " + std::to_string(condition.type));
  }
}

}  // namespace megalo
