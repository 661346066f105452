/*
 * Decodes one script condition from the bit stream: a 25-bit header of type, flag and two values,
 * then the operands its type selects. read_condition_into stores the header fields, opens an
 * operands list scope, and dispatches on the type. The chosen reader emplaces the matching
 * alternative in the condition's operand variant and reads through an operand_list that shares the
 * reader. Unknown types are refused at the header's start. The templates are instantiated only for
 * instance_reader, whichever reader that names in this build.
 */
#include "variant/conditions.h"

#include <string>

#include "variant/decoder_instance.h"
#include "variant/operand_list.h"

namespace quellix {

namespace {

template <class Reader>
decode_status read_compare(operand_list<Reader>& o, compare_condition& c) {
  // Operands are read in stream order: left, then right, then a 3-bit comparison code.
  // check_comparison judges that code before store puts it into c.comparison.
  QUELLIX_TRY(get(o, c.left));
  QUELLIX_TRY(get(o, c.right));
  auto element = o.element();
  auto raw = o.reader.read_bits(3);
  if (!raw) return std::move(raw.error());
  return store(check_comparison(o.reader, *raw), c.comparison);
}

template <class Reader>
decode_status read_object_pair(operand_list<Reader>& o, object_pair_condition& c) {
  // The second object is read only if the first one succeeded.
  QUELLIX_TRY(get(o, c.first));
  return get(o, c.second);
}

template <class Reader>
decode_status read_player(operand_list<Reader>& o, player_condition& c) {
  QUELLIX_TRY(get(o, c.player));
  auto element = o.element();
  // A 5-bit read yields 0..31, so the cast to uint8_t loses nothing.
  auto value = o.reader.read_bits(5);
  if (!value) return std::move(value.error());
  c.value = static_cast<uint8_t>(*value);
  return {};
}

template <class Reader>
decode_status read_timer(operand_list<Reader>& o, timer_condition& c) { return get(o, c.timer); }

}  // namespace

template <class Reader>
decode_status read_condition_into(Reader& reader, script_condition& condition) {
  // Each header field is stored as soon as it is read. A failure part way leaves the earlier
  // fields set in the condition.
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
  // The operand list reads from the same reader, so operands start at the bit right after the
  // header.
  operand_list<Reader> o{reader};
  auto& operands = condition.operands;
  // emplace replaces whatever alternative the variant held, so a condition already in place gets
  // fresh operands of its own type.
  switch (condition.type) {
    case 1: return read_compare(o, operands.emplace<compare_condition>());
    case 2: return read_object_pair(o, operands.emplace<object_pair_condition>());
    case 3: return read_player(o, operands.emplace<player_condition>());
    case 5: return read_timer(o, operands.emplace<timer_condition>());
    default:
      // The type is the first of the header's 25 bits.
      return reader.refuse_field("condition type " + std::to_string(condition.type), "1, 2, 3, 5",
                                 reader.position() - 25);
  }
}

template <class Reader>
decode_result<script_condition> read_condition(Reader& reader) {
  script_condition condition;
  // On failure the partly filled condition is discarded and only the error is returned.
  QUELLIX_TRY(read_condition_into(reader, condition));
  return condition;
}

// For the reader this object is compiled for (decoder_instance.h).
template decode_status read_condition_into(instance_reader&, script_condition&);
template decode_result<script_condition> read_condition(instance_reader&);

}  // namespace quellix
