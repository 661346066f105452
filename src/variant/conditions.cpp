#include "variant/conditions.h"

#include <string>

#include "variant/operand_list.h"

namespace megalo {

namespace {

using Operands = OperandList;

Status get(Operands& o, VariableOperand& out) { return get_with<VariableOperand, read_variable_operand>(o, out); }
Status get(Operands& o, ObjectOperand& out) { return get_with<ObjectOperand, read_object_operand>(o, out); }
Status get(Operands& o, PlayerOperand& out) { return get_with<PlayerOperand, read_player_operand>(o, out); }
Status get(Operands& o, TimerOperand& out) { return get_with<TimerOperand, read_timer_operand>(o, out); }

Status read_compare(Operands& o, CompareCondition& c) {
  MEGALO_TRY(get(o, c.left));
  MEGALO_TRY(get(o, c.right));
  auto element = o.element();
  auto raw = o.reader.read_bits(3);
  if (!raw) return std::move(raw.error());
  return store(check_comparison(o.reader, *raw), c.comparison);
}

Status read_object_pair(Operands& o, ObjectPairCondition& c) {
  MEGALO_TRY(get(o, c.first));
  return get(o, c.second);
}

Status read_player(Operands& o, PlayerCondition& c) {
  MEGALO_TRY(get(o, c.player));
  auto element = o.element();
  auto value = o.reader.read_bits(5);
  if (!value) return std::move(value.error());
  c.value = static_cast<uint8_t>(*value);
  return {};
}

Status read_timer(Operands& o, TimerCondition& c) { return get(o, c.timer); }

}  // namespace

Status read_condition_into(BitReader& reader, Condition& condition) {
  auto type = reader.read_bits(5, "type");
  if (!type) return std::move(type.error());
  condition.type = static_cast<uint8_t>(*type);
  auto flag = reader.read_bool("flag");
  if (!flag) return std::move(flag.error());
  condition.header_flag = *flag;
  auto value_9 = reader.read_bits(9, "value_9");
  if (!value_9) return std::move(value_9.error());
  condition.header_value_9 = static_cast<uint16_t>(*value_9);
  auto value_10 = reader.read_bits(10, "value_10");
  if (!value_10) return std::move(value_10.error());
  condition.header_value_10 = static_cast<uint16_t>(*value_10);

  // The type is judged only once the whole header is in.
  auto scope = reader.list("operands");
  Operands o{reader};
  auto& operands = condition.operands;
  switch (condition.type) {
    case 1: return read_compare(o, operands.emplace<CompareCondition>());
    case 2: return read_object_pair(o, operands.emplace<ObjectPairCondition>());
    case 3: return read_player(o, operands.emplace<PlayerCondition>());
    case 5: return read_timer(o, operands.emplace<TimerCondition>());
    default:
      // The type is the first of the header's 25 bits.
      return reader.refuse_field("condition type " + std::to_string(condition.type), "1, 2, 3, 5",
                                 reader.position() - 25);
  }
}

Result<Condition> read_condition(BitReader& reader) {
  Condition condition;
  MEGALO_TRY(read_condition_into(reader, condition));
  return condition;
}

}  // namespace megalo
