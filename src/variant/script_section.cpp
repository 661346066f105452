/*
 * Decodes the second half of a variant in one fixed order: script traits, string tables, a fixed
 * block, conditions, actions and triggers, variables, widgets and index tables, object filters,
 * and then an optional trailer. Each step reads from the shared reader where the previous one
 * stopped, and writes what it keeps into the game_variant. Most other fields are read only to move
 * past them. They are read inside named scopes and lists, so a refusal can name where it stood.
 * The first failed read or refusal ends the whole section with that error.
 */
#include "variant/script_section.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "variant/decoder_instance.h"
#include "variant/variant.h"

namespace quellix {

namespace {

// One field to read and discard: its name for the reader's scopes and its width in bits.
struct skipped_field {
  std::string_view name;
  uint32_t width;
};

// Reads the fields in the listed order and discards each value. The first failed read is handed
// back, and the fields after it are not read.
template <class Reader>
decode_status skip_fields(Reader& reader, std::initializer_list<skipped_field> fields) {
  for (const skipped_field& field : fields) {
    auto value = reader.read_bits(field.width, field.name);
    if (!value) return std::move(value.error());
  }
  return {};
}

// A list of single values of one width, each an element of the list named name.
template <class Reader>
decode_status skip_repeated(Reader& reader, std::string_view name, uint64_t times, uint32_t width) {
  // The list is held for the whole loop, so each element scope sits inside it. A count of 0 reads
  // nothing, and 15 values of 32 bits move the reader 480 bits.
  auto list = reader.list(name);
  for (uint64_t i = 0; i < times; ++i) {
    auto element = reader.element(i);
    auto value = reader.read_bits(width);
    if (!value) return std::move(value.error());
  }
  return {};
}

// Reads a 5-bit count, which is refused above script_traits_limit. Then each entry has two 7-bit
// string indices and a traits record nested in a traits scope.
template <class Reader>
decode_status read_script_traits(Reader& reader, game_variant& variant) {
  auto count = reader.read_bits(5, "script_traits_count");
  if (!count) return std::move(count.error());
  if (*count > script_traits_limit) {
    return reader.refuse_field(std::to_string(*count) + " script traits; the simulation holds at most " +
                                   std::to_string(script_traits_limit),
                               "0.." + std::to_string(script_traits_limit));
  }
  // The count has passed the limit check, so the reservation is never larger than
  // script_traits_limit.
  variant.script_traits.reserve(*count);
  auto list = reader.list("script_traits");
  for (uint64_t i = 0; i < *count; ++i) {
    auto element = reader.element(i);
    script_traits_entry entry;
    auto name = reader.read_bits(7, "name_index");
    if (!name) return std::move(name.error());
    entry.name_index = static_cast<uint8_t>(*name);
    auto description = reader.read_bits(7, "description_index");
    if (!description) return std::move(description.error());
    entry.description_index = static_cast<uint8_t>(*description);
    // This scope ends with the loop body, so each entry's traits sit under its own element.
    auto scope = reader.scope("traits");
    auto traits = read_player_traits(reader);
    if (!traits) return std::move(traits.error());
    entry.traits = *traits;
    // Entries are appended in stream order, and an entry is pushed only after all of its fields
    // were read.
    variant.script_traits.push_back(entry);
  }
  return {};
}

// Reads and keeps the variant's own string table, with a 7-bit count, 15-bit offsets and a 15-bit
// size. Then it moves past a 7-bit value and three more tables whose contents are discarded.
template <class Reader>
decode_status read_strings(Reader& reader, game_variant& variant) {
  {
    // This scope closes at the end of the block, so the fields after the table are read directly
    // in the caller's scope.
    auto scope = reader.scope("strings");
    auto strings = read_string_table(reader, 7, 15, 15);
    if (!strings) return std::move(strings.error());
    variant.strings = std::move(*strings);
  }
  QUELLIX_TRY(skip_fields(reader, {{"value_7", 7}}));
  // Each row gives the count, offset and size widths of one table. For example, the second table
  // has a 1-bit count, so it holds at most one entry, with 12-bit offsets and a 12-bit size.
  const uint32_t single_tables[3][3] = {{1, 9, 9}, {1, 12, 12}, {1, 9, 9}};
  auto list = reader.list("single_tables");
  for (uint64_t i = 0; i < 3; ++i) {
    auto element = reader.element(i);
    const auto& widths = single_tables[i];
    auto table = read_string_table(reader, widths[0], widths[1], widths[2]);
    // The decoded table is dropped. Only the reader's new position and any error matter here.
    if (!table) return std::move(table.error());
  }
  return {};
}

// Moves past a block of fields inside a fixed scope and keeps one 16-bit value. Apart from the
// counted list, the block's length is fixed: 36 bits of single fields plus 97 values of 32 bits,
// 3140 bits in all. Each counted value adds 16 bits more.
template <class Reader>
decode_status read_fixed_block(Reader& reader, game_variant& variant) {
  auto scope = reader.scope("fixed");
  QUELLIX_TRY(skip_fields(reader, {{"value_5_a", 5}, {"value_5_b", 5}}));
  // A 6-bit count, so from 0 to 63 sixteen-bit values follow.
  auto count = reader.read_bits(6, "values_16_count");
  if (!count) return std::move(count.error());
  QUELLIX_TRY(skip_repeated(reader, "values_16", *count, 16));
  QUELLIX_TRY(skip_fields(reader, {{"flag_a", 1}}));
  QUELLIX_TRY(skip_repeated(reader, "values_32_a", 15, 32));
  QUELLIX_TRY(skip_fields(reader, {{"flag_b", 1}}));
  auto kept = reader.read_bits(16, "kept_16");
  if (!kept) return std::move(kept.error());
  // The one value of this block that is kept, stored at settings[script_setting_index].
  variant.settings[script_setting_index] = static_cast<uint16_t>(*kept);
  QUELLIX_TRY(skip_fields(reader, {{"flag_c", 1}, {"flag_d", 1}}));
  return skip_repeated(reader, "values_32_b", 82, 32);
}

// Reads conditions, actions and triggers in that order. Their counts have 10, 11 and 9 bits, so
// they can ask for up to 1023, 2047 and 511 entries, and each count is passed on as read. Each
// list replaces the variant's field only once it has decoded fully.
template <class Reader>
decode_status read_script(Reader& reader, game_variant& variant) {
  auto condition_count = reader.read_bits(10, "conditions_count");
  if (!condition_count) return std::move(condition_count.error());
  auto conditions = read_conditions(reader, *condition_count);
  if (!conditions) return std::move(conditions.error());
  variant.conditions = std::move(*conditions);

  auto action_count = reader.read_bits(11, "actions_count");
  if (!action_count) return std::move(action_count.error());
  auto actions = read_actions(reader, *action_count);
  if (!actions) return std::move(actions.error());
  variant.actions = std::move(*actions);

  auto trigger_count = reader.read_bits(9, "triggers_count");
  if (!trigger_count) return std::move(trigger_count.error());
  auto triggers = read_triggers(reader, *trigger_count);
  if (!triggers) return std::move(triggers.error());
  variant.triggers = std::move(*triggers);

  // A 3-bit count, so up to 7 records follow, each 12 bits long and discarded.
  auto entries = reader.read_bits(3, "records_count");
  if (!entries) return std::move(entries.error());
  auto list = reader.list("records");
  for (uint64_t i = 0; i < *entries; ++i) {
    auto element = reader.element(i);
    QUELLIX_TRY(skip_fields(reader, {{"value_7", 7}, {"value_2_a", 2}, {"value_2_b", 2}, {"value_1", 1}}));
  }
  return {};
}

// Number variables: a number operand and a 2-bit field each. The 2-bit fields are kept when
// fields is given.
template <class Reader>
decode_status read_number_variables(Reader& reader, std::string_view name, uint64_t count,
                                    std::vector<uint8_t>* fields) {
  auto list = reader.list(name);
  for (uint64_t i = 0; i < count; ++i) {
    auto element = reader.element(i);
    {
      // The operand is read inside a number scope and dropped at the end of the block; only the
      // 2-bit field after it can be kept.
      auto scope = reader.scope("number");
      auto operand = read_number_operand(reader);
      if (!operand) return std::move(operand.error());
    }
    auto field = reader.read_bits(2, "field");
    if (!field) return std::move(field.error());
    // With fields null, as for player and object numbers, the field is read and dropped. Otherwise
    // one entry is appended per variable, in stream order.
    if (fields) fields->push_back(static_cast<uint8_t>(*field));
  }
  return {};
}

// A count of variables that carry a 2-bit field each; only the count is kept.
template <class Reader>
decode_status read_flagged_variables(Reader& reader, std::string_view name, std::string_view count_name,
                                     uint32_t count_width, uint8_t& count_out) {
  auto count = reader.read_bits(count_width, count_name);
  if (!count) return std::move(count.error());
  // The count is stored before the list is read, so count_out holds it even when a later field
  // fails. Every caller's width is at most 5 bits, so the count fits a byte.
  count_out = static_cast<uint8_t>(*count);
  auto list = reader.list(name);
  for (uint64_t i = 0; i < *count; ++i) {
    auto element = reader.element(i);
    auto field = reader.read_bits(2, "field");
    if (!field) return std::move(field.error());
  }
  return {};
}

// Reads the global, player, object and team variable declarations in that fixed order. It keeps
// five counts in variable_counts: global players at 0, global objects at 1, player numbers at 2,
// object numbers at 3 and object objects at 4.
template <class Reader>
decode_status read_variables(Reader& reader, game_variant& variant) {
  auto scope = reader.scope("variables");
  auto& counts = variant.variable_counts;

  auto global_numbers = reader.read_bits(4, "global_numbers_count");
  if (!global_numbers) return std::move(global_numbers.error());
  // Checked before the list, so no more than 12 variables are read, although a 4-bit count could
  // reach 15.
  if (*global_numbers > 12) return reader.refuse_field("too many global numbers", "0..12");
  QUELLIX_TRY(read_number_variables(reader, "global_numbers", *global_numbers, &variant.global_number_fields));
  QUELLIX_TRY(reader.read_zero(4, "global timers", "global_timers_count"));
  QUELLIX_TRY(reader.read_zero(4, "global teams", "global_teams_count"));
  QUELLIX_TRY(read_flagged_variables(reader, "global_players", "global_players_count", 4, counts[0]));
  QUELLIX_TRY(read_flagged_variables(reader, "global_objects", "global_objects_count", 5, counts[1]));

  // Remembered so that the refusal below can point back at the count rather than at the end of the
  // list.
  const uint64_t player_numbers_at = reader.position();
  auto player_numbers = reader.read_bits(4, "player_numbers_count");
  if (!player_numbers) return std::move(player_numbers.error());
  QUELLIX_TRY(read_number_variables(reader, "player_numbers", *player_numbers, nullptr));
  // Refused only after the list has been read. For example, a count of 9 reads 9 variables and
  // then refuses at the count's position.
  if (*player_numbers > 8) {
    return reader.refuse_field(
        std::to_string(*player_numbers) + " player numbers; the simulation holds at most 8", "0..8",
        player_numbers_at);
  }
  // Reached only with a count from 0 to 8.
  counts[2] = static_cast<uint8_t>(*player_numbers);
  QUELLIX_TRY(reader.read_zero(3, "player timers", "player_timers_count"));
  QUELLIX_TRY(reader.read_zero(3, "player teams", "player_teams_count"));
  QUELLIX_TRY(reader.read_zero(3, "player players", "player_players_count"));
  QUELLIX_TRY(reader.read_zero(3, "player objects", "player_objects_count"));

  auto object_numbers = reader.read_bits(4, "object_numbers_count");
  if (!object_numbers) return std::move(object_numbers.error());
  QUELLIX_TRY(read_number_variables(reader, "object_numbers", *object_numbers, nullptr));
  // Object numbers are not bounded here: any 4-bit count, up to 15, is read and kept.
  counts[3] = static_cast<uint8_t>(*object_numbers);
  QUELLIX_TRY(reader.read_zero(3, "object timers", "object_timers_count"));
  QUELLIX_TRY(reader.read_zero(2, "object teams", "object_teams_count"));
  QUELLIX_TRY(reader.read_zero(3, "object players", "object_players_count"));
  QUELLIX_TRY(read_flagged_variables(reader, "object_objects", "object_objects_count", 3, counts[4]));

  QUELLIX_TRY(reader.read_zero(4, "team numbers", "team_numbers_count"));
  QUELLIX_TRY(reader.read_zero(3, "team timers", "team_timers_count"));
  QUELLIX_TRY(reader.read_zero(3, "team teams", "team_teams_count"));
  QUELLIX_TRY(reader.read_zero(3, "team players", "team_players_count"));
  // The last team count; its status is the status of the whole step.
  return reader.read_zero(3, "team objects", "team_objects_count");
}

// Reads up to 4 widgets of 4 bits each, then one 9-bit value for each slot of optional_indices.
// Last come 64 words of 32 flag bits, which are turned into the indices of their set bits.
template <class Reader>
decode_status read_widgets_and_indices(Reader& reader, game_variant& variant) {
  auto widgets = reader.read_bits(3, "widgets_count");
  if (!widgets) return std::move(widgets.error());
  if (*widgets > 4) {
    return reader.refuse_field(std::to_string(*widgets) + " HUD widgets; the simulation holds at most 4", "0..4");
  }
  QUELLIX_TRY(skip_repeated(reader, "widgets", *widgets, 4));

  {
    auto list = reader.list("optional_indices");
    for (size_t i = 0; i < variant.optional_indices.size(); ++i) {
      auto element = reader.element(i);
      auto stored = reader.read_bits(9);
      if (!stored) return std::move(stored.error());
      // A stored 0 leaves the slot as it was. Any other value is kept minus one, so 5 becomes
      // index 4 and 511 becomes 510.
      if (*stored != 0) variant.optional_indices[i] = static_cast<uint16_t>(*stored - 1);
    }
  }

  auto list = reader.list("flag_words");
  // Always 64 words, 2048 bits, however many flags are set.
  for (uint16_t word_index = 0; word_index < 64; ++word_index) {
    auto element = reader.element(word_index);
    auto word = reader.read_bits(32);
    if (!word) return std::move(word.error());
    for (uint16_t bit = 0; bit < 32; ++bit) {
      // Indices are appended in ascending order. Bit 3 of word 1 gives 35, and bit 31 of word 63
      // gives 2047.
      if ((*word >> bit) & 1) variant.flag_indices.push_back(static_cast<uint16_t>(32 * word_index + bit));
    }
  }
  return {};
}

// Bits of an object filter's 3-bit flags field. Only the index bit is accepted.
constexpr uint64_t type_constraint = 4;
constexpr uint64_t index_constraint = 2;
constexpr uint64_t number_constraint = 1;

// Reads up to 31 object filters. Each has a 7-bit string index or none and a 3-bit flags field. A
// 4-bit constraint index follows when the index bit is set, and a skipped 7-bit value ends each
// filter.
template <class Reader>
decode_status read_object_filters(Reader& reader, game_variant& variant) {
  auto count = reader.read_bits(5, "object_filters_count");
  if (!count) return std::move(count.error());
  variant.object_filters.reserve(*count);
  auto list = reader.list("object_filters");
  for (uint64_t i = 0; i < *count; ++i) {
    auto element = reader.element(i);
    object_filter filter;
    auto string_index = reader.read_index_or_none(7, "string_index");
    if (!string_index) return std::move(string_index.error());
    filter.string_index = static_cast<int8_t>(*string_index);
    auto flags = reader.read_bits(3, "flags");
    if (!flags) return std::move(flags.error());
    // Any flags value with bit 4 or bit 1 set is refused, so only 0 and 2 pass. For example, flags
    // 6 is refused, and flags 2 reads a constraint index.
    if (*flags & (type_constraint | number_constraint)) {
      return reader.refuse_field("a filter with a type or number constraint", "0, 2");
    }
    if (*flags & index_constraint) {
      auto constraint = reader.read_index_or_none(4, "constraint_index");
      if (!constraint) return std::move(constraint.error());
      // Without the index bit, constraint_index keeps object_filter's default.
      filter.constraint_index = static_cast<int8_t>(*constraint);
    }
    QUELLIX_TRY(skip_fields(reader, {{"value_7", 7}}));
    variant.object_filters.push_back(filter);
  }
  return {};
}

}  // namespace

// Runs the steps in order inside a script scope. Each step relies on the reader standing where the
// previous one ended, so their order cannot change.
template <class Reader>
decode_status read_script_section(Reader& reader, game_variant& variant) {
  {
    auto scope = reader.scope("script");
    QUELLIX_TRY(read_script_traits(reader, variant));
    QUELLIX_TRY(reader.read_zero(5, "user options", "user_options_count"));
    QUELLIX_TRY(read_strings(reader, variant));
    QUELLIX_TRY(read_fixed_block(reader, variant));
    QUELLIX_TRY(read_script(reader, variant));
    QUELLIX_TRY(read_variables(reader, variant));
    QUELLIX_TRY(read_widgets_and_indices(reader, variant));
    QUELLIX_TRY(read_object_filters(reader, variant));
  }
  // The trailer is read outside the script scope, and only when encoding_version is 0x6b: one
  // 32-bit value and seven 8-bit values, 88 bits.
  if (variant.encoding_version == 0x6b) {
    auto scope = reader.scope("trailer");
    QUELLIX_TRY(skip_fields(reader, {{"value_32", 32}}));
    QUELLIX_TRY(skip_repeated(reader, "values_8", 7, 8));
  }
  // Fewer than 8 leftover bits are accepted. With 8 or more, the decode ends with an invalid error
  // built directly rather than through refuse_field, since it names no field. For example, 12 bits
  // left gives "12 bit(s) left after the variant".
  if (reader.remaining() >= 8) {
    return decode_error::invalid(std::to_string(reader.remaining()) + " bit(s) left after the variant");
  }
  return {};
}

// For the reader this object is compiled for (decoder_instance.h).
template decode_status read_script_section(instance_reader&, game_variant&);

}  // namespace quellix
