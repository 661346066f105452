// The field map behind quellix-variant explain: paths and bit positions against positions
// counted by hand from the builder's section marks, and the refused field of every refusal.

#include <gtest/gtest.h>

#include <functional>

#include "variant/field_map.h"
#include "tests/variant/variant_builder.h"

namespace quellix::testing {
namespace {

// Linear search for the first field with this path, or nullptr when none has it.
const mapped_field* find(const field_map& map, const std::string& path) {
  for (const auto& field : map.fields) {
    if (field.path == path) return &field;
  }
  return nullptr;
}

TEST(FieldMap, FieldsSitWhereTheFormatPutsThem) {
  variant_plan plan = rich_variant_plan();
  const built_variant built = build_variant(plan);
  const field_map map = map_fields(built.bytes.data(), built.bytes.size());
  // The streamed message dereferences the refusal. gtest evaluates it only when the assertion
  // fails, that is, only when a refusal exists.
  ASSERT_FALSE(map.refusal) << describe(map.refusal->error);

  // Every bit of the file is in exactly one field, in order.
  uint64_t next = 0;
  // Each field must start where the previous one ended, so no bit is skipped or claimed twice.
  for (const auto& field : map.fields) {
    ASSERT_EQ(field.position, next) << field.path;
    next += field.width;
  }
  // The last field ends on the final bit of the last byte, fill included.
  EXPECT_EQ(next, built.bytes.size() * 8);
  // The widths are the builder's, field for field; the fill of the last byte comes last.
  ASSERT_EQ(map.fields.size(), built.widths.size() + (built.bits % 8 != 0 ? 1 : 0));
  for (size_t i = 0; i < built.widths.size(); ++i) EXPECT_EQ(map.fields[i].width, built.widths[i]) << i;

  struct expected_field {
    const char* path;
    uint64_t position;
    uint32_t width;
  };
  // Script sections vary in length with the plan, so their fields are found from the builder's
  // section marks plus a hand-counted offset. Header fields are given at fixed absolute bits.
  const auto at = [&](const char* mark, uint64_t offset) { return built.marks.at(mark) + offset; };
  // The offsets follow the layout. The strings section has a 7-bit count, then entry [0][0] with a
  // present bit at 7 and a 15-bit offset at 8, so entry [0][1] begins at 7 + 1 + 15 = 23. A
  // condition's first operand tag is at 35, after the 10-bit count and the 25-bit header. Flag
  // word 63 is at 63 * 32 because each word is 32 bits.
  const expected_field places[] = {
      {"header.encoding_version", 0, 32},
      {"header.kind", 64, 4},
      {"header.mode", 359, 3},
      {"header.stamps[0].value_64_a", 405, 64},
      {"script.script_traits_count", at("script_traits", 0), 5},
      {"script.script_traits[0].name_index", at("script_traits", 5), 7},
      {"script.script_traits[0].description_index", at("script_traits", 12), 7},
      {"script.user_options_count", at("user_options", 0), 5},
      {"script.strings.entries_count", at("strings", 0), 7},
      {"script.strings.entries[0][0].present", at("strings", 7), 1},
      {"script.strings.entries[0][0].offset", at("strings", 8), 15},
      {"script.strings.entries[0][1].present", at("strings", 23), 1},
      {"script.conditions_count", at("conditions", 0), 10},
      {"script.conditions[0].type", at("conditions", 10), 5},
      {"script.conditions[0].operands[0].tag", at("conditions", 35), 3},
      {"script.actions_count", at("actions", 0), 11},
      {"script.actions[0].type", at("actions", 11), 7},
      {"script.actions[0].operands[0]", at("actions", 18), 2},
      {"script.triggers_count", at("triggers", 0), 9},
      {"script.triggers[0].type", at("triggers", 9), 3},
      {"script.variables.global_numbers_count", at("variables", 0), 4},
      {"script.widgets_count", at("hud_widgets", 0), 3},
      {"script.optional_indices[0]", at("optional_indices", 0), 9},
      {"script.flag_words[63]", at("flag_words", 63 * 32), 32},
      {"script.object_filters_count", at("filters", 0), 5},
      {"script.object_filters[0].string_index", at("filters", 5), 7},
      {"trailer.value_32", at("trailer", 0), 32},
  };
  for (const expected_field& place : places) {
    const mapped_field* field = find(map, place.path);
    ASSERT_NE(field, nullptr) << place.path;
    EXPECT_EQ(field->position, place.position) << place.path;
    EXPECT_EQ(field->width, place.width) << place.path;
  }
  // The rich variant's first action is a score action on a team: its first operand is the
  // 2-bit target tag 0.
  EXPECT_EQ(find(map, "script.actions[0].operands[0]")->value, 0u);
}

// One refusal of each kind: the field the map blames, its bit range and what it allows.
struct refusal_case {
  // Case label, streamed with every failed expectation.
  const char* name;
  // Edit applied to a default variant_plan to make the variant refused.
  std::function<void(variant_plan&)> change;
  std::string path;
  // A function because section marks are known only once the variant is built.
  std::function<uint64_t(const built_variant&)> first_bit;
  // Width of the blamed field; the expected last bit is first_bit + width - 1.
  uint32_t width;
  // The value read from the blamed field.
  uint64_t value;
  // The map's text for what the field allows, compared as a string.
  std::string allowed;
};

// Absolute bit of a section mark plus an offset. map::at throws if the builder set no such mark.
uint64_t mark(const built_variant& b, const char* name, uint64_t offset) { return b.marks.at(name) + offset; }

// Captures name and offset by value, so the returned lambda can sit in the case table and be
// called after building.
auto at(const char* name, uint64_t offset) {
  return [=](const built_variant& b) { return mark(b, name, offset); };
}

// Replaces all actions with the single one w writes, so the refused action is always actions[0].
void one_action(variant_plan& p, writes w) { p.actions = {std::move(w)}; }

TEST(FieldMap, EveryRefusalNamesItsField) {
  // Each offset counts the fields written before the refused one in its section. For the operator
  // case, the action count takes 11 bits, the type 7, the target tag 2 and the team operand 8, so
  // the operator is at 11 + 7 + 2 + 8.
  const refusal_case cases[] = {
      {"encoding version", [](variant_plan& p) { p.version = 0x6c; }, "header.encoding_version",
       [](const built_variant&) { return uint64_t{0}; }, 32, 0x6c, "0x6a, 0x6b"},
      {"script traits count", [](variant_plan& p) { p.script_traits_count = 17; }, "script.script_traits_count",
       at("script_traits", 0), 5, 17, "0..16"},
      {"user options", [](variant_plan& p) { p.user_options = 3; }, "script.user_options_count",
       at("user_options", 0), 5, 3, "0"},
      {"string table size",
       [](variant_plan& p) {
         p.strings = texts({"a"});
         // The declared size is set one past the 19456 that the refusal allows.
         p.strings.size = 19457;
       },
       "script.strings.size", at("strings", 7 + 27), 15, 19457, "0..19456"},
      {"compressed string table",
       [](variant_plan& p) {
         p.strings = texts({"a"});
         // Marks the table compressed; the refusal allows only 0 for this bit.
         p.strings.compressed = true;
       },
       "script.strings.compressed", at("strings", 7 + 27 + 15), 1, 1, "0"},
      {"global numbers", [](variant_plan& p) { p.variables[row_global_numbers] = 13; },
       "script.variables.global_numbers_count", at("variables", 0), 4, 13, "0..12"},
      {"global timers", [](variant_plan& p) { p.variables[row_global_timers] = 2; },
       "script.variables.global_timers_count", at("variables", 4), 4, 2, "0"},
      {"team objects", [](variant_plan& p) { p.variables[row_team_objects] = 1; },
       "script.variables.team_objects_count", at("variables", 4 + 4 + 4 + 4 + 5 + 4 + 3 * 4 + 4 + 3 + 2 + 3 + 3 + 4 + 3 * 3),
       3, 1, "0"},
      // Judged after the numbers it counts: the count field is blamed, not the last one read.
      {"player numbers", [](variant_plan& p) { p.variables[row_player_numbers] = 9; },
       "script.variables.player_numbers_count", at("variables", 4 + 4 + 4 + 4 + 5), 4, 9, "0..8"},
      {"HUD widgets", [](variant_plan& p) { p.hud_widgets = 5; }, "script.widgets_count", at("hud_widgets", 0), 3, 5,
       "0..4"},
      {"filter constraint", [](variant_plan& p) { p.filters = {{1, 4, 0}}; }, "script.object_filters[0].flags",
       at("filters", 5 + 7), 3, 4, "0, 2"},
      {"script traits name string", [](variant_plan& p) { p.script_traits = {{1, 0}}; },
       "script.script_traits[0].name_index", at("script_traits", 5), 7, 1, "none (there are none)"},
      {"script traits description string",
       [](variant_plan& p) {
         p.strings = texts({"a", "b"});
         // With two strings the valid indices are 0..1, so description index 2 is one past the
         // end.
         p.script_traits = {{1, 2}};
       },
       "script.script_traits[0].description_index", at("script_traits", 12), 7, 2, "0..1"},
      {"apply traits", [](variant_plan& p) { one_action(p, [](bit_writer& w) { put_apply_traits_action(w, 3); }); },
       "script.actions[0].operands[1]", at("actions", 11 + 7 + 7), 4, 3, "none (there are none)"},
      {"actions store", [](variant_plan& p) { p.actions.assign(1298, put_empty_action); }, "script.actions_count",
       at("actions", 0), 11, 1298, "0..1297"},
      {"object filters store", [](variant_plan& p) { p.filters.assign(17, {}); }, "script.object_filters_count",
       at("filters", 0), 5, 17, "0..16"},
      {"condition type", [](variant_plan& p) { p.conditions = {[](bit_writer& w) { put_condition_header(w, 4); }}; },
       "script.conditions[0].type", at("conditions", 10), 5, 4, "1, 2, 3, 5"},
      {"timer operand kind",
       [](variant_plan& p) {
         p.conditions = {[](bit_writer& w) {
           put_condition_header(w, 5);
           // Timer kind 3, where only 4 is allowed. The tag sits after the 10-bit count and the
           // 25-bit header.
           put_timer_operand(w, 3);
         }};
       },
       "script.conditions[0].operands[0].tag", at("conditions", 10 + 25), 3, 3, "4"},
      {"comparison",
       [](variant_plan& p) {
         p.conditions = {[](bit_writer& w) {
           put_condition_header(w, 1);
           // Both operands are variable tag 1 holding a player operand, 3 + 7 bits each, which
           // puts the comparison at 10 + 25 + 20.
           for (int i = 0; i < 2; ++i) {
             w.put(1, 3);
             put_player_operand(w, 0, 1);
           }
           // Comparison 6 is one past the allowed 0..5.
           w.put(6, 3);
         }};
       },
       "script.conditions[0].operands[2]", at("conditions", 10 + 25 + 20), 3, 6, "0..5"},
      {"action type", [](variant_plan& p) { one_action(p, [](bit_writer& w) { put_action_type(w, 13); }); },
       "script.actions[0].type", at("actions", 11), 7, 13,
       "1, 2, 3, 4, 5, 9, 11, 12, 19, 20, 21, 25, 29, 40, 44, 54, 55, 64, 65, 66, 75, 76, 96"},
      {"score target",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 1);
           // Target tag 2, where only 0 and 1 are allowed.
           w.put(2, 2);
         });
       },
       "script.actions[0].operands[0]", at("actions", 11 + 7), 2, 2, "0, 1"},
      {"operator",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 1);
           w.put(0, 2);
           put_team_operand(w, 4, 1);
           // Operator 9, after the 2-bit target and the 8-bit team operand.
           w.put(9, 4);
         });
       },
       "script.actions[0].operands[2]", at("actions", 11 + 7 + 2 + 8), 4, 9, "0, 1, 4"},
      {"team operand kind",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 1);
           w.put(0, 2);
           // Team operand tag 1 is refused right after the tag, so nothing more is written.
           w.put(1, 3);
         });
       },
       "script.actions[0].operands[1].tag", at("actions", 11 + 7 + 2), 3, 1, "0, 4, 5"},
      {"number operand kind",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 25);
           // Number kind 3 is refused at the 6-bit tag just after the action type.
           w.put(3, 6);
         });
       },
       "script.actions[0].operands[0].tag", at("actions", 11 + 7), 6, 3, "0, 1, 2, 4, 6, 7, 8, 16, 19"},
      {"object operand kind",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 3);
           w.put(3, 3);
         });
       },
       "script.actions[0].operands[0].tag", at("actions", 11 + 7), 3, 3, "0, 1, 2, 4"},
      {"player operand kind",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 29);
           w.put(1, 2);
         });
       },
       "script.actions[0].operands[0].tag", at("actions", 11 + 7), 2, 1, "0"},
      {"player set",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 4);
           put_object_operand(w, 0, 1);
           // After an 8-bit object operand, player set 4 is refused; 0, 1, 2, 3 and 5 are allowed.
           put_player_set(w, 4);
         });
       },
       "script.actions[0].operands[1].tag", at("actions", 11 + 7 + 8), 3, 4, "0, 1, 2, 3, 5"},
      {"variable operand kind",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 9);
           w.put(4, 3);
         });
       },
       "script.actions[0].operands[0].tag", at("actions", 11 + 7), 3, 4, "0, 1, 2, 3"},
      {"territory waypoint icon",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 5);
           put_object_operand(w, 0, 1);
           // Icon 12 is the one value this 5-bit field refuses.
           w.put(12, 5);
         });
       },
       "script.actions[0].operands[1]", at("actions", 11 + 7 + 8), 5, 12, "0..11, 13..31"},
      {"random object without label",
       [](variant_plan& p) {
         one_action(p, [](bit_writer& w) {
           put_action_type(w, 96);
           put_object_operand(w, 0, 1);
           put_object_operand(w, 0, 2);
           // The third operand is written absent. Its flag bit is 1, which this action refuses,
           // and it sits after two 8-bit object operands at 11 + 7 + 16.
           put_optional_value(w, false, 0, 4);
         });
       },
       "script.actions[0].operands[2].absent", at("actions", 11 + 7 + 16), 1, 1, "0"},
      {"trigger type", [](variant_plan& p) { p.triggers = {[](bit_writer& w) { put_trigger(w, {2, 0, {}, 0, 0, 0, 0}); }}; },
       "script.triggers[0].type", at("triggers", 9), 3, 2, "0, 1, 3, 5"},
      {"label loop without label",
       [](variant_plan& p) { p.triggers = {[](bit_writer& w) { put_trigger(w, {5, 0, std::nullopt, 0, 0, 0, 0}); }}; },
       "script.triggers[0].label_absent", at("triggers", 9 + 6), 1, 1, "0"},
  };
  // Each case starts from a default plan, so only its own change makes the variant refused.
  for (const refusal_case& c : cases) {
    variant_plan plan;
    c.change(plan);
    const built_variant built = build_variant(plan);
    const field_map map = map_fields(built.bytes.data(), built.bytes.size());
    ASSERT_TRUE(map.refusal) << c.name;
    const mapped_refusal& r = *map.refusal;
    // The reason is the validator's own.
    auto validated = read_valid_variant(built.bytes.data(), built.bytes.size());
    ASSERT_FALSE(validated) << c.name;
    // The map must carry the same error that read_valid_variant gives, so explain and validation
    // agree on the reason.
    EXPECT_EQ(r.error, validated.error()) << c.name;
    EXPECT_EQ(r.path, c.path) << c.name;
    EXPECT_EQ(r.first_bit, c.first_bit(built)) << c.name;
    // The range is inclusive: a 4-bit field at bit 100 is reported as 100..103.
    EXPECT_EQ(r.last_bit, c.first_bit(built) + c.width - 1) << c.name;
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.allowed, c.allowed) << c.name;
  }
}

TEST(FieldMap, LengthRefusalsGiveTheirBitRanges) {
  // Ends too early: the field the data ran out in, where it starts and the width it wanted.
  const built_variant whole = build_variant(variant_plan{});
  // 50 bytes is 400 bits, but the 8-bit header field at 397 needs bits up to 404.
  std::vector<uint8_t> cut(whole.bytes.begin(), whole.bytes.begin() + 50);
  field_map map = map_fields(cut.data(), cut.size());
  ASSERT_TRUE(map.refusal);
  EXPECT_EQ(map.refusal->error, decode_error::out_of_data(397, 8));
  EXPECT_EQ(map.refusal->path, "header.field_397");
  EXPECT_EQ(map.refusal->first_bit, 397u);
  EXPECT_EQ(map.refusal->last_bit, 404u);
  // The explain line gives the field's whole range and where the data ends, 50 * 8 = 400.
  EXPECT_NE(explain_text(map).find("refused: header.field_397 (bits 397..404) wants 8 bit(s); the data ends at bit 400\n"),
            std::string::npos);

  // Bits left: every bit after the variant, the fill of the last byte included.
  variant_plan trailing;
  // Sixteen bits are written after the variant, beyond what the format reads.
  trailing.extra_bits = 16;
  const built_variant left = build_variant(trailing);
  map = map_fields(left.bytes.data(), left.bytes.size());
  ASSERT_TRUE(map.refusal);
  // The refused range runs from the builder's "end" mark to the last bit of the buffer, fill
  // included, and names no field.
  EXPECT_EQ(map.refusal->first_bit, left.marks.at("end"));
  EXPECT_EQ(map.refusal->last_bit, left.bytes.size() * 8 - 1);
  EXPECT_TRUE(map.refusal->path.empty());

  // Over the size limit: the bits the simulation would never read; no byte is looked at.
  map = map_oversized(20481);
  ASSERT_TRUE(map.refusal);
  EXPECT_EQ(describe(map.refusal->error), "20481 bytes; the simulation reads at most 0x5000");
  EXPECT_EQ(map.refusal->first_bit, 163840u);
  EXPECT_EQ(map.refusal->last_bit, 163847u);
  // No field is mapped because the size is refused before any byte is read.
  EXPECT_TRUE(map.fields.empty());
}

TEST(FieldMap, ExplainTextEndsWithTheRefusal) {
  variant_plan plan;
  plan.actions = {[](bit_writer& w) {
    put_action_type(w, 1);
    w.put(0, 2);
    put_team_operand(w, 4, 1);
    w.put(9, 4);
  }};
  const built_variant built = build_variant(plan);
  const std::string text = explain_text(map_fields(built.bytes.data(), built.bytes.size()));
  // Same position arithmetic as the refusal table: count 11, type 7, target tag 2, team operand 8.
  const uint64_t first = built.marks.at("actions") + 11 + 7 + 2 + 8;
  const std::string expected = "invalid: operator 9\nrefused: script.actions[0].operands[2] (bits " +
                               std::to_string(first) + ".." + std::to_string(first + 3) + ") value 9, allowed 0, 1, 4\n";
  ASSERT_GE(text.size(), expected.size());
  // The text ends with an "invalid:" line holding the error, then a "refused:" line with the path,
  // range, value and allowed values.
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
  // Field lines read "bit P width W path = value". 106 is 0x6a, one of the two versions the
  // encoding version refusal allows.
  EXPECT_NE(text.find("bit 0 width 32 header.encoding_version = 106\n"), std::string::npos);

  const built_variant valid = build_variant(variant_plan{});
  const std::string fine = explain_text(map_fields(valid.bytes.data(), valid.bytes.size()));
  // A valid variant's text ends with the line "valid".
  EXPECT_EQ(fine.substr(fine.size() - 6), "valid\n");
}

}  // namespace
}  // namespace quellix::testing
