#include "variant/operands.h"

#include <string>

namespace megalo {

namespace {

DecodeError refused(const char* what, uint64_t value) {
  return DecodeError::invalid(std::string(what) + std::to_string(value));
}

}  // namespace

Result<NumberOperand> read_number_operand(BitReader& reader) {
  auto tag = reader.read_bits(6);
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
      auto index = reader.read_index_or_none(5);
      if (!index) return std::move(index.error());
      operand.value = static_cast<int32_t>(*index);
      return operand;
    }
    case 16:
    case 19: return operand;
    default: return refused("number operand kind ", operand.tag);
  }
  auto value = reader.read_bits(width);
  if (!value) return std::move(value.error());
  operand.value = static_cast<int32_t>(*value);
  if (operand.tag == 1 || operand.tag == 2) {
    auto extra = reader.read_bits(3);
    if (!extra) return std::move(extra.error());
    operand.extra = static_cast<uint8_t>(*extra);
  }
  return operand;
}

Result<ObjectOperand> read_object_operand(BitReader& reader) {
  auto tag = reader.read_bits(3);
  if (!tag) return std::move(tag.error());
  ObjectOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  if (operand.tag == 3 || operand.tag > 4) return refused("object operand kind ", operand.tag);
  auto value = reader.read_bits(5);
  if (!value) return std::move(value.error());
  operand.value = static_cast<uint8_t>(*value);
  if (operand.tag == 1 || operand.tag == 2) {
    auto extra = reader.read_bits(2);
    if (!extra) return std::move(extra.error());
    operand.extra = static_cast<uint8_t>(*extra);
  }
  return operand;
}

Result<PlayerOperand> read_player_operand(BitReader& reader) {
  auto tag = reader.read_bits(2);
  if (!tag) return std::move(tag.error());
  if (*tag != 0) return refused("player operand kind ", *tag);
  auto value = reader.read_bits(5);
  if (!value) return std::move(value.error());
  return PlayerOperand{0, static_cast<uint8_t>(*value)};
}

Result<TeamOperand> read_team_operand(BitReader& reader) {
  auto tag = reader.read_bits(3);
  if (!tag) return std::move(tag.error());
  TeamOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  if (operand.tag == 0) {
    auto index = reader.read_index_or_none(5);
    if (!index) return std::move(index.error());
    operand.value = static_cast<int8_t>(*index);
    return operand;
  }
  if (operand.tag != 4 && operand.tag != 5) return refused("team operand kind ", operand.tag);
  auto value = reader.read_bits(5);
  if (!value) return std::move(value.error());
  operand.value = static_cast<int8_t>(*value);
  return operand;
}

Result<TimerOperand> read_timer_operand(BitReader& reader) {
  auto tag = reader.read_bits(3);
  if (!tag) return std::move(tag.error());
  if (*tag != 4) return refused("timer operand kind ", *tag);
  return TimerOperand{4};
}

Result<PlayerSet> read_player_set(BitReader& reader) {
  auto tag = reader.read_bits(3);
  if (!tag) return std::move(tag.error());
  if (*tag == 4 || *tag > 5) return refused("player set ", *tag);
  return PlayerSet{static_cast<uint8_t>(*tag)};
}

Result<VariableOperand> read_variable_operand(BitReader& reader) {
  auto tag = reader.read_bits(3);
  if (!tag) return std::move(tag.error());
  VariableOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  switch (operand.tag) {
    case 0: {
      auto nested = read_number_operand(reader);
      if (!nested) return std::move(nested.error());
      operand.operand = *nested;
      return operand;
    }
    case 1: {
      auto nested = read_player_operand(reader);
      if (!nested) return std::move(nested.error());
      operand.operand = *nested;
      return operand;
    }
    case 2: {
      auto nested = read_object_operand(reader);
      if (!nested) return std::move(nested.error());
      operand.operand = *nested;
      return operand;
    }
    case 3: {
      auto nested = read_team_operand(reader);
      if (!nested) return std::move(nested.error());
      operand.operand = *nested;
      return operand;
    }
    default: return refused("variable operand kind ", operand.tag);
  }
}

Result<TeamOrPlayerOperand> read_team_or_player_operand(BitReader& reader) {
  auto tag = reader.read_bits(2);
  if (!tag) return std::move(tag.error());
  TeamOrPlayerOperand operand;
  operand.tag = static_cast<uint8_t>(*tag);
  if (operand.tag == 0) {
    auto nested = read_team_operand(reader);
    if (!nested) return std::move(nested.error());
    operand.operand = *nested;
  } else if (operand.tag == 1) {
    auto nested = read_player_operand(reader);
    if (!nested) return std::move(nested.error());
    operand.operand = *nested;
  }
  return operand;
}

Result<OptionalValue> read_optional_value(BitReader& reader, uint32_t width) {
  auto absent = reader.read_bool();
  if (!absent) return std::move(absent.error());
  if (*absent) return OptionalValue{};
  auto value = reader.read_bits(width);
  if (!value) return std::move(value.error());
  return OptionalValue{true, static_cast<uint16_t>(*value)};
}

Result<uint8_t> check_comparison(uint64_t value) {
  if (value > 5) return refused("comparison ", value);
  return static_cast<uint8_t>(value);
}

Result<uint8_t> check_operator(uint64_t value) {
  if (value != 0 && value != 1 && value != 4) return refused("operator ", value);
  return static_cast<uint8_t>(value);
}

}  // namespace megalo
