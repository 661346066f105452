#include "variant/operands.h"

#include <string>

namespace megalo {

namespace {

DecodeError refused(const BitReader& reader, const char* what, uint64_t value, std::string_view allowed) {
  return reader.refuse_field(std::string(what) + std::to_string(value), allowed);
}

}  // namespace

Result<NumberOperand> read_number_operand(BitReader& reader) {
  auto tag = reader.read_bits(6, "tag");
  if (!tag) return std::move(tag.error());
  NumberOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  uint32_t width = 0;
  switch (operand.tag) {
    case 0: width = 16; break;
    case 1:
    case 2:
    case 6:
    case 8: width = 5; break;
    case 4: width = 4; break;
    case 7: {
      auto index = reader.read_index_or_none(5, "index");
      if (!index) return std::move(index.error());
      operand.value = static_cast<int32_t>(*index);
      return operand;
    }
    case 16:
    case 19: return operand;
    default: return refused(reader, "number operand kind ", operand.tag, "0, 1, 2, 4, 6, 7, 8, 16, 19");
  }
  auto value = reader.read_bits(width, "value");
  if (!value) return std::move(value.error());
  operand.value = static_cast<int32_t>(*value);
  if (operand.tag == 1 || operand.tag == 2) {
    auto extra = reader.read_bits(3, "extra");
    if (!extra) return std::move(extra.error());
    operand.extra = static_cast<uint8_t>(*extra);
  }
  return operand;
}

Result<ObjectOperand> read_object_operand(BitReader& reader) {
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  ObjectOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  if (operand.tag == 3 || operand.tag > 4) return refused(reader, "object operand kind ", operand.tag, "0, 1, 2, 4");
  auto value = reader.read_bits(5, "value");
  if (!value) return std::move(value.error());
  operand.value = static_cast<uint8_t>(*value);
  if (operand.tag == 1 || operand.tag == 2) {
    auto extra = reader.read_bits(2, "extra");
    if (!extra) return std::move(extra.error());
    operand.extra = static_cast<uint8_t>(*extra);
  }
  return operand;
}

Result<PlayerOperand> read_player_operand(BitReader& reader) {
  auto tag = reader.read_bits(2, "tag");
  if (!tag) return std::move(tag.error());
  if (*tag != 0) return refused(reader, "player operand kind ", *tag, "0");
  auto value = reader.read_bits(5, "value");
  if (!value) return std::move(value.error());
  return PlayerOperand{0, static_cast<uint8_t>(*value)};
}

Result<TeamOperand> read_team_operand(BitReader& reader) {
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  TeamOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  if (operand.tag == 0) {
    auto index = reader.read_index_or_none(5, "index");
    if (!index) return std::move(index.error());
    operand.value = static_cast<int8_t>(*index);
    return operand;
  }
  if (operand.tag != 4 && operand.tag != 5) return refused(reader, "team operand kind ", operand.tag, "0, 4, 5");
  auto value = reader.read_bits(5, "value");
  if (!value) return std::move(value.error());
  operand.value = static_cast<int8_t>(*value);
  return operand;
}

Result<TimerOperand> read_timer_operand(BitReader& reader) {
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  if (*tag != 4) return refused(reader, "timer operand kind ", *tag, "4");
  return TimerOperand{4};
}

Result<PlayerSet> read_player_set(BitReader& reader) {
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  if (*tag == 4 || *tag > 5) return refused(reader, "player set ", *tag, "0, 1, 2, 3, 5");
  return PlayerSet{static_cast<uint8_t>(*tag)};
}

Result<VariableOperand> read_variable_operand(BitReader& reader) {
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  VariableOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  switch (operand.tag) {
    case 0: {
      auto scope = reader.scope("operand");
    auto nested = read_number_operand(reader);
      if (!nested) return std::move(nested.error());
      operand.operand = *nested;
      return operand;
    }
    case 1: {
      auto scope = reader.scope("operand");
    auto nested = read_player_operand(reader);
      if (!nested) return std::move(nested.error());
      operand.operand = *nested;
      return operand;
    }
    case 2: {
      auto scope = reader.scope("operand");
    auto nested = read_object_operand(reader);
      if (!nested) return std::move(nested.error());
      operand.operand = *nested;
      return operand;
    }
    case 3: {
      auto scope = reader.scope("operand");
    auto nested = read_team_operand(reader);
      if (!nested) return std::move(nested.error());
      operand.operand = *nested;
      return operand;
    }
    default: return refused(reader, "variable operand kind ", operand.tag, "0, 1, 2, 3");
  }
}

Result<TeamOrPlayerOperand> read_team_or_player_operand(BitReader& reader) {
  auto tag = reader.read_bits(2, "tag");
  if (!tag) return std::move(tag.error());
  TeamOrPlayerOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  if (operand.tag == 0) {
    auto scope = reader.scope("operand");
    auto nested = read_team_operand(reader);
    if (!nested) return std::move(nested.error());
    operand.operand = *nested;
  } else if (operand.tag == 1) {
    auto scope = reader.scope("operand");
    auto nested = read_player_operand(reader);
    if (!nested) return std::move(nested.error());
    operand.operand = *nested;
  }
  return operand;
}

Result<OptionalValue> read_optional_value(BitReader& reader, uint32_t width) {
  auto absent = reader.read_bool("absent");
  if (!absent) return std::move(absent.error());
  if (*absent) return OptionalValue{};
  auto value = reader.read_bits(width, "value");
  if (!value) return std::move(value.error());
  return OptionalValue{true, static_cast<uint16_t>(*value)};
}

Result<uint8_t> check_comparison(const BitReader& reader, uint64_t value) {
  if (value > 5) return refused(reader, "comparison ", value, "0..5");
  return static_cast<uint8_t>(value);
}

Result<uint8_t> check_operator(const BitReader& reader, uint64_t value) {
  if (value != 0 && value != 1 && value != 4) return refused(reader, "operator ", value, "0, 1, 4");
  return static_cast<uint8_t>(value);
}

}  // namespace megalo
