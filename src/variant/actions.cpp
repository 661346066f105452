/*
 * Decodes one Megalo script action from a bit reader. A 7-bit type picks the operand record, which
 * is put in the action's variant and filled field by field, in stream order, under an "operands"
 * list scope. The small helpers wrap the reader's reads, and QUELLIX_TRY returns at the first
 * failing status, so no field is read after an error. An unknown type or a refused value becomes
 * an error that names the values allowed. Everything is templated on the reader but instantiated
 * only for instance_reader.
 */
#include "variant/actions.h"

#include <string>

#include "variant/decoder_instance.h"
#include "variant/operand_list.h"

namespace quellix {

namespace {

// Reads an optional value of the given width into out through read_optional_value_into, while the
// scope from the operand list's element() is held.
template <class Reader>
decode_status get(operand_list<Reader>& o, uint32_t width, optional_field& out) {
  auto e = o.element();
  return read_optional_value_into(o.reader, width, out);
}

// Reads width raw bits and narrows them to T; the callers pick widths that fit T, for example 2
// bits giving 0..3.
template <class Reader, class T>
decode_status get_bits(operand_list<Reader>& o, uint32_t width, T& out) {
  auto e = o.element();
  auto value = o.reader.read_bits(width);
  if (!value) return std::move(value.error());
  out = static_cast<T>(*value);
  return {};
}

// Operators are 4 bits; check_operator judges the raw value, and store writes it to out only when
// accepted.
template <class Reader>
decode_status get_operator(operand_list<Reader>& o, uint8_t& out) {
  auto e = o.element();
  auto raw = o.reader.read_bits(4);
  if (!raw) return std::move(raw.error());
  return store(check_operator(o.reader, *raw), out);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, score_action& a) {
  // The 2-bit tag picks the target: 0 a team, 1 a player. Emplacing before the read keeps the
  // variant's alternative matching the tag, and 2 or 3 is refused.
  QUELLIX_TRY(get_bits(r, 2, a.target_tag));
  if (a.target_tag == 0) {
    QUELLIX_TRY(get(r, a.target.template emplace<team_operand>()));
  } else if (a.target_tag == 1) {
    QUELLIX_TRY(get(r, a.target.template emplace<player_operand>()));
  } else {
    return r.reader.refuse_field("score target " + std::to_string(a.target_tag), "0, 1");
  }
  QUELLIX_TRY(get_operator(r, a.op));
  return get(r, a.number);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, create_object_action& a) {
  QUELLIX_TRY(get(r, 11, a.value_11));
  QUELLIX_TRY(get(r, a.first));
  QUELLIX_TRY(get(r, a.second));
  QUELLIX_TRY(get(r, 4, a.value_4));
  QUELLIX_TRY(get_bits(r, 3, a.value_3));
  // Three 8-bit values follow, one for each element of values_8.
  for (auto& v : a.values_8) QUELLIX_TRY(get_bits(r, 8, v));
  auto e = r.element();
  auto index = r.reader.read_index_or_none(8);
  if (!index) return std::move(index.error());
  // The 8-bit field holds index + 1: a stored 0 gives -1 (none) and a stored 255 gives 254, which
  // fits int16_t.
  a.index = static_cast<int16_t>(*index);
  return {};
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, object_action& a) { return get(r, a.object); }

template <class Reader, int T>
decode_status read_fields(operand_list<Reader>& r, object_player_set_action<T>& a) {
  QUELLIX_TRY(get(r, a.object));
  return get(r, a.players);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, waypoint_icon_action& a) {
  QUELLIX_TRY(get(r, a.object));
  auto e = r.element();
  auto icon = r.reader.read_index_or_none(5);
  if (!icon) return std::move(icon.error());
  // A stored 12 (index 11) is refused. The allowed text is in stored values, so it lists 0..11 and
  // 13..31.
  if (*icon == 11) return r.reader.refuse_field("territory waypoint icon", "0..11, 13..31");
  a.icon = static_cast<int8_t>(*icon);
  return {};
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, variable_action& a) {
  QUELLIX_TRY(get(r, a.left));
  QUELLIX_TRY(get(r, a.right));
  return get_operator(r, a.op);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, apply_traits_action& a) {
  QUELLIX_TRY(get(r, a.player));
  return get_bits(r, 4, a.script_traits_index);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, object_player_action& a) {
  QUELLIX_TRY(get(r, a.object));
  return get(r, a.player);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, flag_value_action& a) {
  // One 9-bit read: the flag is its top bit.
  uint16_t pair = 0;
  QUELLIX_TRY(get_bits(r, 9, pair));
  // For example, a read of 0x1A5 gives flag true and value 0xA5.
  a.flag = (pair >> 8) != 0;
  a.value = static_cast<uint8_t>(pair & 0xff);
  return {};
}

template <class Reader>
decode_status read_fields(operand_list<Reader>&, empty_action&) { return {}; }

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, number_pair_action& a) {
  QUELLIX_TRY(get(r, a.first));
  return get(r, a.second);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, player_pair_action& a) {
  QUELLIX_TRY(get(r, a.first));
  return get(r, a.second);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, player_object_action& a) {
  QUELLIX_TRY(get(r, a.player));
  return get(r, a.object);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, object_value_action& a) {
  QUELLIX_TRY(get(r, a.object));
  return get_bits(r, 2, a.value);
}

template <class Reader, int T>
decode_status read_fields(operand_list<Reader>& r, object_number_action<T>& a) {
  QUELLIX_TRY(get(r, a.object));
  return get(r, a.number);
}

template <class Reader, int T>
decode_status read_fields(operand_list<Reader>& r, object_operator_action<T>& a) {
  QUELLIX_TRY(get(r, a.object));
  QUELLIX_TRY(get_operator(r, a.op));
  return get(r, a.number);
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, object_pair_number_action& a) {
  QUELLIX_TRY(get(r, a.first));
  QUELLIX_TRY(get(r, a.second));
  return get(r, a.number);
}

template <class Reader>
decode_status read_pair(operand_list<Reader>& r, team_or_player_pair_action& a, bool with_number) {
  uint16_t stored = 0;
  QUELLIX_TRY(get_bits(r, 10, stored));
  // Stored 0 and stored 1 both become 0; a stored 5 becomes 4.
  a.value = stored == 0 ? 0 : static_cast<uint16_t>(stored - 1);
  QUELLIX_TRY(get(r, a.first));
  QUELLIX_TRY(get(r, a.second));
  // Type 75 ends after the two operands; only 76 carries a number.
  if (!with_number) return {};
  number_operand number;
  QUELLIX_TRY(get(r, number));
  // The number is read into a local and only then assigned, so the optional stays empty if the
  // read fails.
  a.number = number;
  return {};
}

template <class Reader>
decode_status read_fields(operand_list<Reader>& r, random_object_action& a) {
  QUELLIX_TRY(get(r, a.first));
  QUELLIX_TRY(get(r, a.second));
  auto e = r.element();
  auto label = read_optional_value(r.reader, 4);
  if (!label) return std::move(label.error());
  // The label is a 4-bit optional field; an absent one is refused, so a decoded action always
  // holds a present label.
  if (!label->present) return r.reader.refuse_field("a random object with no label", "0");
  a.label = static_cast<uint8_t>(label->value);
  return {};
}

template <class T, class Reader>
decode_status read_as(Reader& r, script_action& action) {
  auto scope = r.list("operands");
  operand_list<Reader> o{r};
  // emplace puts a fresh T in the variant before its fields are read, so the action holds that
  // alternative even when a read fails.
  return read_fields(o, action.operands.emplace<T>());
}

template <class Reader>
decode_status read_team_or_player_pair(Reader& r, script_action& action, bool with_number) {
  auto scope = r.list("operands");
  operand_list<Reader> o{r};
  return read_pair(o, action.operands.emplace<team_or_player_pair_action>(), with_number);
}

}  // namespace

template <class Reader>
decode_status read_action_into(Reader& reader, script_action& action) {
  auto raw = reader.read_bits(7, "type");
  if (!raw) return std::move(raw.error());
  const auto type = static_cast<uint8_t>(*raw);
  // The type is stored before dispatch, so after a refusal action.type still holds the value read,
  // 0..127.
  action.type = type;
  switch (type) {
    case 1: return read_as<score_action>(reader, action);
    case 2: return read_as<create_object_action>(reader, action);
    case 3: return read_as<object_action>(reader, action);
    case 4: return read_as<object_player_set_action<4>>(reader, action);
    case 5: return read_as<waypoint_icon_action>(reader, action);
    case 9: return read_as<variable_action>(reader, action);
    case 11: return read_as<apply_traits_action>(reader, action);
    case 12: return read_as<object_player_set_action<12>>(reader, action);
    case 19: return read_as<object_player_action>(reader, action);
    case 20: return read_as<flag_value_action>(reader, action);
    case 21: return read_as<empty_action>(reader, action);
    case 25: return read_as<number_pair_action>(reader, action);
    case 29: return read_as<player_pair_action>(reader, action);
    case 40: return read_as<player_object_action>(reader, action);
    case 44: return read_as<object_value_action>(reader, action);
    case 54: return read_as<object_number_action<54>>(reader, action);
    case 55: return read_as<object_number_action<55>>(reader, action);
    case 64: return read_as<object_operator_action<64>>(reader, action);
    case 65: return read_as<object_operator_action<65>>(reader, action);
    case 66: return read_as<object_pair_number_action>(reader, action);
    case 75:
    // Both types share one record; the number is read only when the type is 76.
    case 76: return read_team_or_player_pair(reader, action, type == 76);
    case 96: return read_as<random_object_action>(reader, action);
    default:
      // Any other 7-bit value is refused, and the message lists the accepted types.
      return reader.refuse_field("action type " + std::to_string(type),
                                 "1, 2, 3, 4, 5, 9, 11, 12, 19, 20, 21, 25, 29, 40, 44, 54, 55, 64, 65, 66, 75, 76, 96");
  }
}

template <class Reader>
decode_result<script_action> read_action(Reader& reader) {
  script_action action;
  // On failure the status propagates and no action is returned.
  QUELLIX_TRY(read_action_into(reader, action));
  return action;
}

// For the reader this object is compiled for (decoder_instance.h).
template decode_status read_action_into(instance_reader&, script_action&);
// Only these instance_reader instantiations are compiled here, so another reader would need
// instantiations of its own.
template decode_result<script_action> read_action(instance_reader&);

}  // namespace quellix
