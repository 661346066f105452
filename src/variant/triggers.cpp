#include "variant/triggers.h"

#include <string>
#include <string_view>

#include "variant/decoder_instance.h"

namespace quellix {

namespace {

// Elements are decoded in place at the end of the vector; on an error the vector and all it
// holds are dropped.
template <class T, class Reader, class ReadInto>
decode_result<std::vector<T>> read_counted(Reader& reader, std::string_view name, uint64_t count, ReadInto read_into) {
  std::vector<T> items;
  // Every element takes at least one bit, which bounds what a count can ask for.
  items.reserve(count < reader.remaining() ? count : reader.remaining());
  auto list = reader.list(name);
  for (uint64_t i = 0; i < count; ++i) {
    auto element = reader.element(i);
    QUELLIX_TRY(read_into(reader, items.emplace_back()));
  }
  return items;
}

}  // namespace

template <class Reader>
decode_status read_trigger_into(Reader& reader, script_trigger& trigger) {
  auto type = reader.read_bits(3, "type");
  if (!type) return std::move(type.error());
  trigger.type = static_cast<uint8_t>(*type);
  auto value_3 = reader.read_bits(3, "value_3");
  if (!value_3) return std::move(value_3.error());
  trigger.header_value_3 = static_cast<uint8_t>(*value_3);

  // Judged only after the 3-bit value, like the condition header.
  if (trigger.type == 2 || trigger.type == 4 || trigger.type > 5) {
    // The type is the 3 bits before the 3-bit value.
    return reader.refuse_field("trigger type " + std::to_string(trigger.type), "0, 1, 3, 5", reader.position() - 6);
  }
  if (trigger.type == label_loop_trigger) {
    auto no_label = reader.read_bool("label_absent");
    if (!no_label) return std::move(no_label.error());
    if (*no_label) return reader.refuse_field("a label loop with no label", "0");
    auto label = reader.read_bits(4, "label");
    if (!label) return std::move(label.error());
    trigger.label = static_cast<uint8_t>(*label);
  }

  static constexpr uint32_t widths[] = {9, 10, 10, 11};
  static constexpr std::string_view names[] = {"value_9", "value_10_first", "value_10_second", "value_11"};
  uint16_t* fields[] = {&trigger.value_9, &trigger.value_10_first, &trigger.value_10_second, &trigger.value_11};
  for (int i = 0; i < 4; ++i) {
    auto value = reader.read_bits(widths[i], names[i]);
    if (!value) return std::move(value.error());
    *fields[i] = static_cast<uint16_t>(*value);
  }
  return {};
}

template <class Reader>
decode_result<script_trigger> read_trigger(Reader& reader) {
  script_trigger trigger;
  QUELLIX_TRY(read_trigger_into(reader, trigger));
  return trigger;
}

template <class Reader>
decode_result<std::vector<script_condition>> read_conditions(Reader& reader, uint64_t count) {
  return read_counted<script_condition>(reader, "conditions", count, read_condition_into<Reader>);
}

template <class Reader>
decode_result<std::vector<script_action>> read_actions(Reader& reader, uint64_t count) {
  return read_counted<script_action>(reader, "actions", count, read_action_into<Reader>);
}

template <class Reader>
decode_result<std::vector<script_trigger>> read_triggers(Reader& reader, uint64_t count) {
  return read_counted<script_trigger>(reader, "triggers", count, read_trigger_into<Reader>);
}

// For the reader this object is compiled for (decoder_instance.h).
template decode_result<std::vector<script_condition>> read_conditions(instance_reader&, uint64_t);
template decode_result<std::vector<script_action>> read_actions(instance_reader&, uint64_t);
template decode_result<std::vector<script_trigger>> read_triggers(instance_reader&, uint64_t);
template decode_result<script_trigger> read_trigger(instance_reader&);

}  // namespace quellix
