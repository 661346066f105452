#pragma once
// Operand families of the Megalo script. Each record keeps its tag and the values read for it;
// fields the tag does not have stay zero. Index-or-none fields hold the stored value minus one.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "variant/bits.h"

namespace quellix {

struct number_operand {
  uint8_t tag = 0;
  int32_t value = 0;  // 16-bit constant, 5-bit value or 4-bit value; tag 7: index or none
  uint8_t extra = 0;  // the 3-bit value of tags 1 and 2
  bool operator==(const number_operand&) const = default;
};

struct object_operand {
  uint8_t tag = 0;
  uint8_t value = 0;  // 5 bits
  uint8_t extra = 0;  // the 2-bit value of tags 1 and 2
  bool operator==(const object_operand&) const = default;
};

struct player_operand {
  uint8_t tag = 0;
  uint8_t value = 0;
  bool operator==(const player_operand&) const = default;
};

struct team_operand {
  uint8_t tag = 0;
  int8_t value = 0;  // tag 0: index or none; tags 4 and 5: a 5-bit value
  bool operator==(const team_operand&) const = default;
};

struct timer_operand {
  uint8_t tag = 0;
  bool operator==(const timer_operand&) const = default;
};

struct player_set {
  uint8_t tag = 0;
  bool operator==(const player_set&) const = default;
};

// The tag selects which operand is held: 0 number, 1 player, 2 object, 3 team.
struct variable_operand {
  uint8_t tag = 0;
  std::variant<number_operand, player_operand, object_operand, team_operand> operand;
  bool operator==(const variable_operand&) const = default;
};

// Tag 0 holds a team, 1 a player; 2 and 3 hold nothing.
struct team_or_player_operand {
  uint8_t tag = 0;
  std::variant<std::monostate, team_operand, player_operand> operand;
  bool operator==(const team_or_player_operand&) const = default;
};

struct optional_field {
  bool present = false;
  uint16_t value = 0;
  bool operator==(const optional_field&) const = default;
};

// "{what}{value}", the refusal of a tag or value (out of line: only a refusal builds it).
std::string refusal_text(std::string_view what, uint64_t value);

template <class Reader>
decode_error refuse_operand(const Reader& reader, std::string_view what, uint64_t value, std::string_view allowed) {
  return reader.refuse_field(refusal_text(what, value), allowed);
}

// Each operand family's decoder, decoding into the record in place: the one description of the
// family's fields, over either reader. They are defined here so that the conditions, actions and
// variables that hold operands take them inline. Each reads its fields into the record the
// caller has scoped (tag, value, index, extra; a nested operand as "operand").

template <class Reader>
decode_status read_operand_into(Reader& reader, number_operand& operand) {
  operand = {};
  auto tag = reader.read_bits(6, "tag");
  if (!tag) return std::move(tag.error());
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
      return {};
    }
    case 16:
    case 19: return {};
    default: return refuse_operand(reader, "number operand kind ", operand.tag, "0, 1, 2, 4, 6, 7, 8, 16, 19");
  }
  auto value = reader.read_bits(width, "value");
  if (!value) return std::move(value.error());
  operand.value = static_cast<int32_t>(*value);
  if (operand.tag == 1 || operand.tag == 2) {
    auto extra = reader.read_bits(3, "extra");
    if (!extra) return std::move(extra.error());
    operand.extra = static_cast<uint8_t>(*extra);
  }
  return {};
}

template <class Reader>
decode_status read_operand_into(Reader& reader, object_operand& operand) {
  operand = {};
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  operand.tag = static_cast<uint8_t>(*tag);
  if (operand.tag == 3 || operand.tag > 4) return refuse_operand(reader, "object operand kind ", operand.tag, "0, 1, 2, 4");
  auto value = reader.read_bits(5, "value");
  if (!value) return std::move(value.error());
  operand.value = static_cast<uint8_t>(*value);
  if (operand.tag == 1 || operand.tag == 2) {
    auto extra = reader.read_bits(2, "extra");
    if (!extra) return std::move(extra.error());
    operand.extra = static_cast<uint8_t>(*extra);
  }
  return {};
}

template <class Reader>
decode_status read_operand_into(Reader& reader, player_operand& operand) {
  operand = {};
  auto tag = reader.read_bits(2, "tag");
  if (!tag) return std::move(tag.error());
  if (*tag != 0) return refuse_operand(reader, "player operand kind ", *tag, "0");
  auto value = reader.read_bits(5, "value");
  if (!value) return std::move(value.error());
  operand.value = static_cast<uint8_t>(*value);
  return {};
}

template <class Reader>
decode_status read_operand_into(Reader& reader, team_operand& operand) {
  operand = {};
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  operand.tag = static_cast<uint8_t>(*tag);
  if (operand.tag == 0) {
    auto index = reader.read_index_or_none(5, "index");
    if (!index) return std::move(index.error());
    operand.value = static_cast<int8_t>(*index);
    return {};
  }
  if (operand.tag != 4 && operand.tag != 5) return refuse_operand(reader, "team operand kind ", operand.tag, "0, 4, 5");
  auto value = reader.read_bits(5, "value");
  if (!value) return std::move(value.error());
  operand.value = static_cast<int8_t>(*value);
  return {};
}

template <class Reader>
decode_status read_operand_into(Reader& reader, timer_operand& operand) {
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  if (*tag != 4) return refuse_operand(reader, "timer operand kind ", *tag, "4");
  operand = timer_operand{4};
  return {};
}

template <class Reader>
decode_status read_operand_into(Reader& reader, player_set& operand) {
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  if (*tag == 4 || *tag > 5) return refuse_operand(reader, "player set ", *tag, "0, 1, 2, 3, 5");
  operand = player_set{static_cast<uint8_t>(*tag)};
  return {};
}

// The nested operand of a variable or team-or-player operand, in its "operand" record.
template <class T, class Reader, class Union>
decode_status read_nested_into(Reader& reader, Union& operand) {
  auto scope = reader.scope("operand");
  return read_operand_into(reader, operand.template emplace<T>());
}

template <class Reader>
decode_status read_operand_into(Reader& reader, variable_operand& operand) {
  auto tag = reader.read_bits(3, "tag");
  if (!tag) return std::move(tag.error());
  operand.tag = static_cast<uint8_t>(*tag);
  switch (operand.tag) {
    case 0: return read_nested_into<number_operand>(reader, operand.operand);
    case 1: return read_nested_into<player_operand>(reader, operand.operand);
    case 2: return read_nested_into<object_operand>(reader, operand.operand);
    case 3: return read_nested_into<team_operand>(reader, operand.operand);
    default: return refuse_operand(reader, "variable operand kind ", operand.tag, "0, 1, 2, 3");
  }
}

template <class Reader>
decode_status read_operand_into(Reader& reader, team_or_player_operand& operand) {
  auto tag = reader.read_bits(2, "tag");
  if (!tag) return std::move(tag.error());
  operand.tag = static_cast<uint8_t>(*tag);
  switch (operand.tag) {
    case 0: return read_nested_into<team_operand>(reader, operand.operand);
    case 1: return read_nested_into<player_operand>(reader, operand.operand);
    default: operand.operand = std::monostate{}; return {};
  }
}

// A flag bit (1 = absent), then n bits when present.
template <class Reader>
decode_status read_optional_value_into(Reader& reader, uint32_t width, optional_field& out) {
  out = {};
  auto absent = reader.read_bool("absent");
  if (!absent) return std::move(absent.error());
  if (*absent) return {};
  auto value = reader.read_bits(width, "value");
  if (!value) return std::move(value.error());
  out = optional_field{true, static_cast<uint16_t>(*value)};
  return {};
}

// The same decoders, giving the operand as a result.
template <class T, class Reader>
decode_result<T> read_operand(Reader& reader) {
  T operand;
  QUELLIX_TRY(read_operand_into(reader, operand));
  return operand;
}

template <class Reader>
decode_result<number_operand> read_number_operand(Reader& reader) { return read_operand<number_operand>(reader); }
template <class Reader>
decode_result<object_operand> read_object_operand(Reader& reader) { return read_operand<object_operand>(reader); }
template <class Reader>
decode_result<player_operand> read_player_operand(Reader& reader) { return read_operand<player_operand>(reader); }
template <class Reader>
decode_result<team_operand> read_team_operand(Reader& reader) { return read_operand<team_operand>(reader); }
template <class Reader>
decode_result<timer_operand> read_timer_operand(Reader& reader) { return read_operand<timer_operand>(reader); }
template <class Reader>
decode_result<player_set> read_player_set(Reader& reader) { return read_operand<player_set>(reader); }
template <class Reader>
decode_result<variable_operand> read_variable_operand(Reader& reader) { return read_operand<variable_operand>(reader); }
template <class Reader>
decode_result<team_or_player_operand> read_team_or_player_operand(Reader& reader) {
  return read_operand<team_or_player_operand>(reader);
}
template <class Reader>
decode_result<optional_field> read_optional_value(Reader& reader, uint32_t width) {
  optional_field value;
  QUELLIX_TRY(read_optional_value_into(reader, width, value));
  return value;
}

// Judge a value just read through reader.
template <class Reader>
decode_result<uint8_t> check_comparison(const Reader& reader, uint64_t value) {
  if (value > 5) return refuse_operand(reader, "comparison ", value, "0..5");
  return static_cast<uint8_t>(value);
}

template <class Reader>
decode_result<uint8_t> check_operator(const Reader& reader, uint64_t value) {
  if (value != 0 && value != 1 && value != 4) return refuse_operand(reader, "operator ", value, "0, 1, 4");
  return static_cast<uint8_t>(value);
}

}  // namespace quellix
