/*
 * Builds variant bit streams for decoder tests by writing each field at its exact width, most
 * significant bit first, into a bit_writer that also logs every field width. Small put_ helpers
 * write operands, headers, triggers and string tables. build_variant walks a variant_plan section
 * by section, marks where each section starts, and writes zeros for fields the plan does not
 * model. A settings_writer shared between write_first_half and build_variant hands out the
 * seventeen kept settings values in stream order. The every_ lists and rich_variant_plan supply
 * valid instances of the modelled elements.
 */
#include "tests/variant/variant_builder.h"

namespace quellix::testing {

// Bits fill each byte from its high end, and a zero byte is appended whenever the count reaches a
// byte boundary, so the tail of bytes() is zero-filled. For example, put(5, 3) on an empty writer
// gives the byte 0xA0 and a bit_count of 3. Value bits above width are dropped, and width 0 logs a
// field without writing any bits.
void bit_writer::put(uint64_t value, uint32_t width) {
  widths_.push_back(static_cast<uint8_t>(width));
  for (uint32_t i = width; i-- > 0;) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

// The 6-bit tag decides the payload. Tag 0 takes 16 bits, tags 1 and 2 take 5 plus 3, tag 4 takes
// 4, and tags 6 to 8 take 5. Any other tag stops after the tag itself, so put_number_operand(w,
// 16) is 6 bits.
void put_number_operand(bit_writer& w, uint64_t tag, uint64_t value, uint64_t extra) {
  w.put(tag, 6);
  switch (tag) {
    case 0: w.put(value, 16); break;
    case 1:
    case 2:
      w.put(value, 5);
      w.put(extra, 3);
      break;
    case 4: w.put(value, 4); break;
    case 6:
    case 7:
    case 8: w.put(value, 5); break;
    default: break;
  }
}

// Tags 0, 1, 2 and 4 carry a 5-bit value, and tags 1 and 2 add a 2-bit extra. Tag 3, or any tag
// above 4, is the bare 3-bit tag.
void put_object_operand(bit_writer& w, uint64_t tag, uint64_t value, uint64_t extra) {
  w.put(tag, 3);
  if (tag == 3 || tag > 4) return;
  w.put(value, 5);
  if (tag == 1 || tag == 2) w.put(extra, 2);
}

void put_player_operand(bit_writer& w, uint64_t tag, uint64_t value) {
  w.put(tag, 2);
  if (tag == 0) w.put(value, 5);
}

// Only tags 0, 4 and 5 carry the 5-bit value.
void put_team_operand(bit_writer& w, uint64_t tag, uint64_t value) {
  w.put(tag, 3);
  if (tag == 0 || tag == 4 || tag == 5) w.put(value, 5);
}

void put_timer_operand(bit_writer& w, uint64_t tag) { w.put(tag, 3); }
void put_player_set(bit_writer& w, uint64_t tag) { w.put(tag, 3); }

// The flag is written inverted, 0 when present, which is the reverse of the optional field in
// put_player_traits.
void put_optional_value(bit_writer& w, bool present, uint64_t value, uint32_t width) {
  w.put_bool(!present);
  if (present) w.put(value, width);
}

// Always 25 bits: 5 + 1 + 9 + 10.
void put_condition_header(bit_writer& w, uint64_t type, bool flag, uint64_t value_9, uint64_t value_10) {
  w.put(type, 5);
  w.put_bool(flag);
  w.put(value_9, 9);
  w.put(value_10, 10);
}

void put_action_type(bit_writer& w, uint64_t type) { w.put(type, 7); }

void put_trigger(bit_writer& w, const trigger_plan& t) {
  w.put(t.type, 3);
  w.put(t.value_3, 3);
  // Only type 5 carries the flag. A set flag, meaning no label, ends the trigger right there,
  // which gives the stream the decoder rejects as a label loop with no label.
  if (t.type == 5) {
    w.put_bool(!t.label.has_value());
    if (!t.label) return;
    w.put(*t.label, 4);
  }
  // The last four fields take 40 bits, giving 46 for types without a label and 51 with one.
  w.put(t.value_9, 9);
  w.put(t.value_10_first, 10);
  w.put(t.value_10_second, 10);
  w.put(t.value_11, 11);
}

void put_timer_condition(bit_writer& w) {
  put_condition_header(w, 5);
  put_timer_operand(w, 4);
}

void put_empty_action(bit_writer& w) { put_action_type(w, 21); }

void put_apply_traits_action(bit_writer& w, uint64_t index) {
  put_action_type(w, 11);
  put_player_operand(w, 0, 0);
  w.put(index, 4);
}

void put_plain_trigger(bit_writer& w) { put_trigger(w, trigger_plan{}); }

// Each text becomes one entry whose language-0 offset is where the text starts in the shared
// buffer. For example, {"ab", "c"} gives offsets 0 and 3 and a five-byte buffer that holds both
// NULs.
table_plan texts(const std::vector<std::string>& strings) {
  table_plan table;
  for (const auto& text : strings) {
    std::array<std::optional<uint64_t>, 12> languages;
    languages[0] = table.buffer.size();
    table.entries.push_back(languages);
    table.buffer.insert(table.buffer.end(), text.begin(), text.end());
    table.buffer.push_back(0);
  }
  return table;
}

void put_string_table(bit_writer& w, uint32_t count_width, uint32_t offset_width, uint32_t size_width,
                      const table_plan& table) {
  w.put(table.entries.size(), count_width);
  // Each of the twelve language slots per entry gets a presence bit, followed by its offset when
  // present.
  for (const auto& languages : table.entries) {
    for (const auto& offset : languages) {
      w.put_bool(offset.has_value());
      if (offset) w.put(*offset, offset_width);
    }
  }
  // An empty table is only its count field, with no size, flag or buffer after it.
  if (table.entries.empty()) return;
  // The size field may be overridden to disagree with the buffer. The buffer bytes are written
  // unchanged whatever the compressed flag says.
  w.put(table.size.value_or(table.buffer.size()), size_width);
  w.put_bool(table.compressed);
  for (uint8_t byte : table.buffer) w.put(byte, 8);
}

namespace {

// Widths of the 34 trait fields, in stream order.
constexpr uint32_t trait_widths[34] = {4, 3, 4, 3, 4, 4, 2, 3, 2, 2, 4, 4, 8, 8, 4, 2, 2,
                                       2, 2, 2, 2, 8, 5, 4, 4, 2, 3, 2, 2, 3, 4, 3, 3, 2};

// Widths of 64 or more return the value whole, since shifting a 64-bit one by 64 is undefined.
uint64_t mask(uint64_t value, uint32_t width) { return width >= 64 ? value : value & ((uint64_t{1} << width) - 1); }

// At most 16 bytes are written, and the NUL only when the text is shorter, so a 16-character text
// fills the field with no terminator.
void short_text(bit_writer& w, const std::string& text) {
  for (size_t i = 0; i < text.size() && i < 16; ++i) w.put(static_cast<uint8_t>(text[i]), 8);
  if (text.size() < 16) w.put(0, 8);
}

// Same rule as short_text, with 16-bit units and a limit of 128.
void wide_text(bit_writer& w, const std::u16string& text) {
  for (size_t i = 0; i < text.size() && i < 128; ++i) w.put(text[i], 16);
  if (text.size() < 128) w.put(0, 16);
}

// Writes one field; kept fields take the next settings value.
struct settings_writer {
  bit_writer& w;
  const std::array<uint16_t, 17>& values;
  // Index of the next settings value. The 17 keep calls across write_first_half and build_variant
  // use all 17 values, in order.
  size_t next = 0;
  void skip(uint32_t width) { w.put(0, width); }
  // For example, with the rich plan the first keep(1) writes 0xA5A5 & 1 = 1, and the next keep(8)
  // writes 0xA5A6 cut to 0xA6.
  void keep(uint32_t width) { w.put(mask(values[next++], width), width); }
};

// Writes everything before the script traits. The plan chooses only the values and which optional
// fields appear, and every other field here is zero.
void write_first_half(bit_writer& w, const variant_plan& plan, settings_writer& settings) {
  w.put(plan.version, 32);
  w.put(0, 32);
  w.put(plan.header_kind, 4);
  w.put(0, 32);
  for (int i = 0; i < 4; ++i) w.put(0, 64);
  w.put(0, 3);
  w.put(plan.header_mode, 3);
  w.put(0, 3);
  w.put(0, 32);
  w.put(0, 8);
  for (const auto& text : plan.short_texts) {
    w.put(0, 64);
    w.put(0, 64);
    short_text(w, text);
    w.put(0, 1);
  }
  for (const auto& text : plan.wide_texts) wide_text(w, text);
  // Header kinds 4 and 5 add a 32-bit field and kind 7 an 8-bit one. Header mode 1 adds 52 bits in
  // five fields, and mode 2 adds 34.
  if (plan.header_kind == 4 || plan.header_kind == 5) w.put(0, 32);
  if (plan.header_kind == 7) w.put(0, 8);
  if (plan.header_mode == 1) {
    for (uint32_t width : {8, 2, 2, 8, 32}) w.put(0, width);
  }
  if (plan.header_mode == 2) {
    w.put(0, 2);
    w.put(0, 32);
  }
  // skip and keep calls interleave in stream order, so moving a keep call shifts every later
  // settings value into another field.
  settings.skip(1);
  settings.keep(1);
  for (int i = 0; i < 3; ++i) settings.skip(1);
  settings.keep(8);
  settings.keep(5);
  settings.skip(4);
  settings.keep(7);
  settings.skip(5);
  for (int i = 0; i < 4; ++i) settings.skip(1);
  for (uint32_t width : {6, 7, 8, 8, 8, 4, 4, 6}) settings.keep(width);
  put_player_traits(w, plan.traits_optional_value);
  settings.skip(1);
  settings.keep(2);
  settings.keep(5);
  settings.keep(6);
  put_player_traits(w, plan.traits_optional_value);
  w.put(0, 8);
  w.put(0, 8);
  for (int i = 0; i < 3; ++i) put_player_traits(w, plan.traits_optional_value);
  for (int i = 0; i < 3; ++i) w.put(0, 7);
  settings.keep(3);
  w.put(0, 3);
  w.put(0, 2);
  // Every slot repeats the same slot_names table, with a 1-bit count and 5-bit offsets and size.
  for (int slot = 0; slot < 8; ++slot) {
    w.put(0, 4);
    put_string_table(w, 1, 5, 6, plan.slot_names);
    for (uint32_t width : {4, 1, 32, 32, 32, 5}) w.put(0, width);
  }
  w.put(0, 2);
  // Each entry is 30 bits when the block flag is set, and 37 when it is clear and the 7-bit field
  // is written. So the default plan writes 900 bits here, and block_flags false adds 210 more.
  for (int entry = 0; entry < 30; ++entry) {
    w.put(0, 1);
    w.put_bool(plan.block_flags);
    if (!plan.block_flags) w.put(0, 7);
    for (uint32_t width : {8, 8, 8, 4}) w.put(0, width);
  }
}

// Runs each stored writer in list order against the shared writer.
void write_elements(bit_writer& w, const std::vector<writes>& elements) {
  for (const auto& write : elements) write(w);
}

// Each row's count has its own width from variable_count_widths. Number rows add an 8-bit element
// per count: a 6-bit number tag 16 with no payload, then a 2-bit value 1. The three player and
// object rows listed add only the 2-bit value. Any other row writes its count alone.
void write_variables(bit_writer& w, const variant_plan& plan) {
  for (int row = 0; row < 20; ++row) {
    const uint64_t count = plan.variables[row];
    w.put(count, variable_count_widths[row]);
    for (uint64_t i = 0; i < count; ++i) {
      switch (row) {
        case row_global_numbers:
        case row_player_numbers:
        case row_object_numbers:
          put_number_operand(w, 16);
          w.put(1, 2);
          break;
        case row_global_players:
        case row_global_objects:
        case row_object_objects: w.put(1, 2); break;
        default: break;  // rows whose count must be 0 carry no elements
      }
    }
  }
}

}  // namespace

const std::array<uint32_t, 20> variable_count_widths = {4, 4, 4, 4, 5, 4, 3, 3, 3, 3, 4, 3, 2, 3, 3, 4, 3, 3, 3, 3};

// The optional 9-bit value goes just before trait 26, behind a flag that is 1 when present. fill
// is cut to each trait's width, so a fill of 0xFF gives 0xF in a 4-bit trait.
void put_player_traits(bit_writer& w, std::optional<uint64_t> optional_value, uint64_t fill) {
  for (int i = 0; i < 34; ++i) {
    if (i == 26) {
      w.put_bool(optional_value.has_value());
      if (optional_value) w.put(*optional_value, 9);
    }
    w.put(mask(fill, trait_widths[i]), trait_widths[i]);
  }
}

built_variant build_variant(const variant_plan& plan) {
  bit_writer w;
  built_variant built;
  // Each mark stores the bit count before its section is written, so marks hold the section start
  // positions.
  auto mark = [&](const char* name) { built.marks[name] = w.bit_count(); };
  // The settings are consumed in stream order, so write_first_half must run before the keep(16)
  // further down.
  settings_writer settings{w, plan.settings};

  write_first_half(w, plan, settings);

  mark("script_traits");
  // The optional count replaces the list size, so a test can write a count that disagrees with the
  // elements that follow.
  w.put(plan.script_traits_count.value_or(plan.script_traits.size()), 5);
  for (const auto& traits : plan.script_traits) {
    w.put(traits.name, 7);
    w.put(traits.description, 7);
    put_player_traits(w, plan.traits_optional_value);
  }
  mark("user_options");
  w.put(plan.user_options, 5);
  mark("strings");
  // The plan's string table uses a 7-bit count and 15-bit offsets and size. The three empty tables
  // after it are one zero count bit each.
  put_string_table(w, 7, 15, 15, plan.strings);
  w.put(0, 7);
  put_string_table(w, 1, 9, 9, {});
  put_string_table(w, 1, 12, 12, {});
  put_string_table(w, 1, 9, 9, {});
  w.put(0, 5);
  w.put(0, 5);
  w.put(0, 6);
  w.put(0, 1);
  for (int i = 0; i < 15; ++i) w.put(0, 32);
  w.put(0, 1);
  settings.keep(16);
  w.put(0, 1);
  w.put(0, 1);
  for (int i = 0; i < 82; ++i) w.put(0, 32);

  mark("conditions");
  // Conditions, actions and triggers use 10, 11 and 9-bit counts, and each count can be overridden
  // like the script trait count.
  w.put(plan.condition_count.value_or(plan.conditions.size()), 10);
  write_elements(w, plan.conditions);
  mark("actions");
  w.put(plan.action_count.value_or(plan.actions.size()), 11);
  write_elements(w, plan.actions);
  mark("triggers");
  w.put(plan.trigger_count.value_or(plan.triggers.size()), 9);
  write_elements(w, plan.triggers);
  w.put(0, 3);

  mark("variables");
  write_variables(w, plan);
  mark("hud_widgets");
  w.put(plan.hud_widgets, 3);
  // At most eight 4-bit widget fields are written, however large hud_widgets is.
  for (uint64_t i = 0; i < plan.hud_widgets && i < 8; ++i) w.put(0, 4);
  mark("optional_indices");
  for (uint64_t index : plan.optional_indices) w.put(index, 9);
  mark("flag_words");
  for (uint32_t word : plan.flag_words) w.put(word, 32);
  mark("filters");
  w.put(plan.filter_count.value_or(plan.filters.size()), 5);
  for (const auto& filter : plan.filters) {
    w.put(filter.string_index, 7);
    w.put(filter.flags, 3);
    // The constraint is written only when flags equals 2 exactly.
    if (filter.flags == 2) w.put(filter.constraint, 4);
    w.put(0, 7);
  }
  mark("trailer");
  // Only version 0x6b streams end with the 88-bit trailer: one 32-bit field and seven bytes.
  if (plan.version == 0x6b) {
    w.put(0, 32);
    for (int i = 0; i < 7; ++i) w.put(0, 8);
  }
  mark("end");
  // The extra zero bits come after the end mark, and the bit count below includes them.
  for (uint64_t i = 0; i < plan.extra_bits; ++i) w.put(0, 1);

  // bits is the written bit count without the byte fill, while bytes includes the fill.
  built.bits = w.bit_count();
  built.bytes = w.bytes();
  built.widths = w.widths();
  return built;
}

// Condition types 1, 2, 3 and 5 appear once each. The first uses a set flag and the values 300 and
// 700, which fit their 9 and 10-bit fields.
std::vector<writes> every_condition() {
  // A 3-bit selector of 3, followed by a team operand with tag 4 and value 2.
  auto team_variable = [](bit_writer& w) {
    w.put(3, 3);
    put_team_operand(w, 4, 2);
  };
  return {
      [=](bit_writer& w) {
        put_condition_header(w, 1, true, 300, 700);
        team_variable(w);
        w.put(0, 3);
        put_number_operand(w, 7, 4);
        w.put(5, 3);
      },
      [](bit_writer& w) {
        put_condition_header(w, 2, false, 1, 2);
        put_object_operand(w, 1, 5, 3);
        put_object_operand(w, 4, 6);
      },
      [](bit_writer& w) {
        put_condition_header(w, 3);
        put_player_operand(w, 0, 9);
        w.put(17, 5);
      },
      put_timer_condition,
  };
}

// Type 1 appears twice: the 2-bit selector 0 is followed by a team operand, and selector 1 by a
// player operand. Every other type appears once.
std::vector<writes> every_action() {
  // object is tag 2 with value 7 and extra 1, 10 bits in all. number is tag 0 with a 16-bit 1234,
  // 22 bits in all.
  auto object = [](bit_writer& w) { put_object_operand(w, 2, 7, 1); };
  auto number = [](bit_writer& w) { put_number_operand(w, 0, 1234); };
  return {
      [=](bit_writer& w) { put_action_type(w, 1); w.put(0, 2); put_team_operand(w, 0, 3); w.put(1, 4); number(w); },
      [=](bit_writer& w) { put_action_type(w, 1); w.put(1, 2); put_player_operand(w, 0, 2); w.put(4, 4); put_number_operand(w, 2, 3, 4); },
      [=](bit_writer& w) {
        put_action_type(w, 2);
        // Both optional values are present, so each flag bit is 0.
        put_optional_value(w, true, 1000, 11);
        object(w);
        put_object_operand(w, 0, 1);
        put_optional_value(w, true, 9, 4);
        w.put(6, 3);
        w.put(10, 8);
        w.put(20, 8);
        w.put(30, 8);
        w.put(4, 8);
      },
      [=](bit_writer& w) { put_action_type(w, 3); object(w); },
      [=](bit_writer& w) { put_action_type(w, 4); object(w); put_player_set(w, 3); },
      [=](bit_writer& w) { put_action_type(w, 5); object(w); w.put(0, 5); },
      [](bit_writer& w) { put_action_type(w, 9); w.put(0, 3); put_number_operand(w, 16); w.put(2, 3); put_object_operand(w, 0, 1); w.put(4, 4); },
      [](bit_writer& w) { put_apply_traits_action(w, 0); },
      [=](bit_writer& w) { put_action_type(w, 12); object(w); put_player_set(w, 1); },
      [=](bit_writer& w) { put_action_type(w, 19); object(w); put_player_operand(w, 0, 4); },
      [](bit_writer& w) { put_action_type(w, 20); w.put(0x155, 9); },
      put_empty_action,
      [](bit_writer& w) { put_action_type(w, 25); put_number_operand(w, 6, 3); put_number_operand(w, 8, 2); },
      [](bit_writer& w) { put_action_type(w, 29); put_player_operand(w, 0, 1); put_player_operand(w, 0, 2); },
      [=](bit_writer& w) { put_action_type(w, 40); put_player_operand(w, 0, 1); object(w); },
      [=](bit_writer& w) { put_action_type(w, 44); object(w); w.put(2, 2); },
      [=](bit_writer& w) { put_action_type(w, 54); object(w); number(w); },
      [=](bit_writer& w) { put_action_type(w, 55); object(w); put_number_operand(w, 4, 3); },
      [=](bit_writer& w) { put_action_type(w, 64); object(w); w.put(0, 4); number(w); },
      [=](bit_writer& w) { put_action_type(w, 65); object(w); w.put(1, 4); put_number_operand(w, 19); },
      [=](bit_writer& w) { put_action_type(w, 66); object(w); object(w); put_number_operand(w, 1, 2, 3); },
      [](bit_writer& w) { put_action_type(w, 75); w.put(5, 10); w.put(0, 2); put_team_operand(w, 5, 1); w.put(1, 2); put_player_operand(w, 0, 3); },
      [](bit_writer& w) { put_action_type(w, 76); w.put(0, 10); w.put(2, 2); w.put(3, 2); put_number_operand(w, 16); },
      [=](bit_writer& w) { put_action_type(w, 96); object(w); object(w); put_optional_value(w, true, 11, 4); },
  };
}

// Covers the four types the decoder accepts: 0, 1, 3 and 5. The second trigger fills each 9, 10
// and 11-bit field with its largest value, and the last carries label 12.
std::vector<writes> every_trigger() {
  return {
      [](bit_writer& w) { put_trigger(w, {0, 1, std::nullopt, 2, 3, 4, 5}); },
      [](bit_writer& w) { put_trigger(w, {1, 2, std::nullopt, 511, 1023, 1023, 2047}); },
      [](bit_writer& w) { put_trigger(w, {3, 3, std::nullopt, 0, 0, 0, 1}); },
      [](bit_writer& w) { put_trigger(w, {5, 4, 12, 9, 8, 7, 6}); },
  };
}

variant_plan rich_variant_plan() {
  variant_plan plan;
  // Version 0x6b turns on the trailer, kind 4 adds its 32-bit header field and mode 1 adds its 52
  // bits.
  plan.version = 0x6b;
  plan.header_kind = 4;
  plan.header_mode = 1;
  // The second short text is exactly 16 characters, so it is written without a terminator.
  plan.short_texts = {"stamp", "0123456789abcdef"};
  plan.wide_texts = {u"Slayer", u"A test variant"};
  // Values from 0xA5A5 upwards give each kept field a different pattern of low bits.
  for (size_t i = 0; i < plan.settings.size(); ++i) plan.settings[i] = static_cast<uint16_t>(0xA5A5 + i);
  plan.traits_optional_value = 300;
  plan.slot_names = texts({"slot"});
  // false makes all thirty block entries carry their 7-bit field.
  plan.block_flags = false;
  plan.script_traits = {{0, 1}, {2, 2}};
  // The last string holds non-ASCII bytes.
  plan.strings = texts({"Juggernaut", "The juggernaut is faster", "Zombie", "caf\xC3\xA9"});
  plan.conditions = every_condition();
  plan.actions = every_action();
  plan.triggers = every_trigger();
  plan.variables[row_global_numbers] = 12;
  plan.variables[row_global_players] = 3;
  // 31 is the largest count the 5-bit global object row can hold.
  plan.variables[row_global_objects] = 31;
  plan.variables[row_player_numbers] = 8;
  plan.variables[row_object_numbers] = 15;
  plan.variables[row_object_objects] = 7;
  plan.hud_widgets = 4;
  // 511 is the largest 9-bit index.
  plan.optional_indices = {0, 1, 2, 511, 0, 0, 5};
  plan.flag_words[0] = 0x80000001u;
  plan.flag_words[63] = 0x00000010u;
  // The second and third filters have flags 2, so they carry a constraint. 127 and 15 are the
  // largest 7-bit index and 4-bit constraint.
  plan.filters = {{0, 0, 0}, {3, 2, 0}, {127, 2, 15}};
  plan.extra_bits = 0;
  return plan;
}

}  // namespace quellix::testing
