#include "variant/script_section.h"

#include <initializer_list>
#include <string>

#include "variant/variant.h"

namespace megalo {

namespace {

Status skip_fields(BitReader& reader, std::initializer_list<uint32_t> widths) {
  for (uint32_t width : widths) {
    auto value = reader.read_bits(width);
    if (!value) return std::move(value.error());
  }
  return {};
}

Status skip_repeated(BitReader& reader, int times, uint32_t width) {
  for (int i = 0; i < times; ++i) MEGALO_TRY(skip_fields(reader, {width}));
  return {};
}

Result<uint64_t> read_count(BitReader& reader, uint32_t width) { return reader.read_bits(width); }

Status read_script_traits(BitReader& reader, Variant& variant) {
  auto count = read_count(reader, 5);
  if (!count) return std::move(count.error());
  if (*count > kScriptTraitsLimit) {
    return DecodeError::invalid(std::to_string(*count) + " script traits; the simulation holds at most " +
                                std::to_string(kScriptTraitsLimit));
  }
  variant.script_traits.reserve(*count);
  for (uint64_t i = 0; i < *count; ++i) {
    ScriptTraits entry;
    auto name = reader.read_bits(7);
    if (!name) return std::move(name.error());
    entry.name_index = static_cast<uint8_t>(*name);
    auto description = reader.read_bits(7);
    if (!description) return std::move(description.error());
    entry.description_index = static_cast<uint8_t>(*description);
    auto traits = read_player_traits(reader);
    if (!traits) return std::move(traits.error());
    entry.traits = *traits;
    variant.script_traits.push_back(entry);
  }
  return {};
}

Status read_strings(BitReader& reader, Variant& variant) {
  auto strings = read_string_table(reader, 7, 15, 15);
  if (!strings) return std::move(strings.error());
  variant.strings = std::move(*strings);
  MEGALO_TRY(skip_fields(reader, {7}));
  const uint32_t single_tables[3][3] = {{1, 9, 9}, {1, 12, 12}, {1, 9, 9}};
  for (const auto& widths : single_tables) {
    auto table = read_string_table(reader, widths[0], widths[1], widths[2]);
    if (!table) return std::move(table.error());
  }
  return {};
}

Status read_fixed_block(BitReader& reader, Variant& variant) {
  MEGALO_TRY(skip_fields(reader, {5, 5}));
  auto count = read_count(reader, 6);
  if (!count) return std::move(count.error());
  MEGALO_TRY(skip_repeated(reader, static_cast<int>(*count), 16));
  MEGALO_TRY(skip_fields(reader, {1}));
  MEGALO_TRY(skip_repeated(reader, 15, 32));
  MEGALO_TRY(skip_fields(reader, {1}));
  auto kept = reader.read_bits(16);
  if (!kept) return std::move(kept.error());
  variant.settings[kScriptSettingIndex] = static_cast<uint16_t>(*kept);
  MEGALO_TRY(skip_fields(reader, {1, 1}));
  return skip_repeated(reader, 82, 32);
}

Status read_script(BitReader& reader, Variant& variant) {
  auto condition_count = read_count(reader, 10);
  if (!condition_count) return std::move(condition_count.error());
  auto conditions = read_conditions(reader, *condition_count);
  if (!conditions) return std::move(conditions.error());
  variant.conditions = std::move(*conditions);

  auto action_count = read_count(reader, 11);
  if (!action_count) return std::move(action_count.error());
  auto actions = read_actions(reader, *action_count);
  if (!actions) return std::move(actions.error());
  variant.actions = std::move(*actions);

  auto trigger_count = read_count(reader, 9);
  if (!trigger_count) return std::move(trigger_count.error());
  auto triggers = read_triggers(reader, *trigger_count);
  if (!triggers) return std::move(triggers.error());
  variant.triggers = std::move(*triggers);

  auto entries = read_count(reader, 3);
  if (!entries) return std::move(entries.error());
  for (uint64_t i = 0; i < *entries; ++i) MEGALO_TRY(skip_fields(reader, {7, 2, 2, 1}));
  return {};
}

// Number variables: a number operand and a 2-bit field each. The 2-bit fields are kept when
// fields is given.
Status read_number_variables(BitReader& reader, uint64_t count, std::vector<uint8_t>* fields) {
  for (uint64_t i = 0; i < count; ++i) {
    auto operand = read_number_operand(reader);
    if (!operand) return std::move(operand.error());
    auto field = reader.read_bits(2);
    if (!field) return std::move(field.error());
    if (fields) fields->push_back(static_cast<uint8_t>(*field));
  }
  return {};
}

// A count of variables that carry a 2-bit field each; only the count is kept.
Status read_flagged_variables(BitReader& reader, uint32_t count_width, uint8_t& count_out) {
  auto count = read_count(reader, count_width);
  if (!count) return std::move(count.error());
  count_out = static_cast<uint8_t>(*count);
  return skip_repeated(reader, static_cast<int>(*count), 2);
}

Status read_variables(BitReader& reader, Variant& variant) {
  auto& counts = variant.variable_counts;

  auto global_numbers = read_count(reader, 4);
  if (!global_numbers) return std::move(global_numbers.error());
  if (*global_numbers > 12) return DecodeError::invalid("too many global numbers");
  MEGALO_TRY(read_number_variables(reader, *global_numbers, &variant.global_number_fields));
  MEGALO_TRY(reader.read_zero(4, "global timers"));
  MEGALO_TRY(reader.read_zero(4, "global teams"));
  MEGALO_TRY(read_flagged_variables(reader, 4, counts[0]));
  MEGALO_TRY(read_flagged_variables(reader, 5, counts[1]));

  auto player_numbers = read_count(reader, 4);
  if (!player_numbers) return std::move(player_numbers.error());
  MEGALO_TRY(read_number_variables(reader, *player_numbers, nullptr));
  if (*player_numbers > 8) {
    return DecodeError::invalid(std::to_string(*player_numbers) +
                                " player numbers; the simulation holds at most 8");
  }
  counts[2] = static_cast<uint8_t>(*player_numbers);
  MEGALO_TRY(reader.read_zero(3, "player timers"));
  MEGALO_TRY(reader.read_zero(3, "player teams"));
  MEGALO_TRY(reader.read_zero(3, "player players"));
  MEGALO_TRY(reader.read_zero(3, "player objects"));

  auto object_numbers = read_count(reader, 4);
  if (!object_numbers) return std::move(object_numbers.error());
  MEGALO_TRY(read_number_variables(reader, *object_numbers, nullptr));
  counts[3] = static_cast<uint8_t>(*object_numbers);
  MEGALO_TRY(reader.read_zero(3, "object timers"));
  MEGALO_TRY(reader.read_zero(2, "object teams"));
  MEGALO_TRY(reader.read_zero(3, "object players"));
  MEGALO_TRY(read_flagged_variables(reader, 3, counts[4]));

  MEGALO_TRY(reader.read_zero(4, "team numbers"));
  MEGALO_TRY(reader.read_zero(3, "team timers"));
  MEGALO_TRY(reader.read_zero(3, "team teams"));
  MEGALO_TRY(reader.read_zero(3, "team players"));
  return reader.read_zero(3, "team objects");
}

Status read_widgets_and_indices(BitReader& reader, Variant& variant) {
  auto widgets = read_count(reader, 3);
  if (!widgets) return std::move(widgets.error());
  if (*widgets > 4) {
    return DecodeError::invalid(std::to_string(*widgets) + " HUD widgets; the simulation holds at most 4");
  }
  MEGALO_TRY(skip_repeated(reader, static_cast<int>(*widgets), 4));

  for (auto& index : variant.optional_indices) {
    auto stored = reader.read_bits(9);
    if (!stored) return std::move(stored.error());
    if (*stored != 0) index = static_cast<uint16_t>(*stored - 1);
  }

  for (uint16_t word_index = 0; word_index < 64; ++word_index) {
    auto word = reader.read_bits(32);
    if (!word) return std::move(word.error());
    for (uint16_t bit = 0; bit < 32; ++bit) {
      if ((*word >> bit) & 1) variant.flag_indices.push_back(static_cast<uint16_t>(32 * word_index + bit));
    }
  }
  return {};
}

constexpr uint64_t kTypeConstraint = 4;
constexpr uint64_t kIndexConstraint = 2;
constexpr uint64_t kNumberConstraint = 1;

Status read_object_filters(BitReader& reader, Variant& variant) {
  auto count = read_count(reader, 5);
  if (!count) return std::move(count.error());
  variant.object_filters.reserve(*count);
  for (uint64_t i = 0; i < *count; ++i) {
    ObjectFilter filter;
    auto string_index = reader.read_index_or_none(7);
    if (!string_index) return std::move(string_index.error());
    filter.string_index = static_cast<int8_t>(*string_index);
    auto flags = reader.read_bits(3);
    if (!flags) return std::move(flags.error());
    if (*flags & (kTypeConstraint | kNumberConstraint)) {
      return DecodeError::invalid("a filter with a type or number constraint");
    }
    if (*flags & kIndexConstraint) {
      auto constraint = reader.read_index_or_none(4);
      if (!constraint) return std::move(constraint.error());
      filter.constraint_index = static_cast<int8_t>(*constraint);
    }
    MEGALO_TRY(skip_fields(reader, {7}));
    variant.object_filters.push_back(filter);
  }
  return {};
}

}  // namespace

Status read_script_section(BitReader& reader, Variant& variant) {
  MEGALO_TRY(read_script_traits(reader, variant));
  MEGALO_TRY(reader.read_zero(5, "user options"));
  MEGALO_TRY(read_strings(reader, variant));
  MEGALO_TRY(read_fixed_block(reader, variant));
  MEGALO_TRY(read_script(reader, variant));
  MEGALO_TRY(read_variables(reader, variant));
  MEGALO_TRY(read_widgets_and_indices(reader, variant));
  MEGALO_TRY(read_object_filters(reader, variant));
  if (variant.encoding_version == 0x6b) MEGALO_TRY(skip_fields(reader, {32, 8, 8, 8, 8, 8, 8, 8}));
  if (reader.remaining() >= 8) {
    return DecodeError::invalid(std::to_string(reader.remaining()) + " bit(s) left after the variant");
  }
  return {};
}

}  // namespace megalo
