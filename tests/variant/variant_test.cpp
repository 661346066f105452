#include <gtest/gtest.h>

#include <functional>

#include "tests/variant/test_support.h"
#include "variant/messages.h"
#include "variant/validate.h"
#include "variant/variant.h"

namespace quellix::testing {
namespace {

std::string verdict(const std::vector<uint8_t>& bytes) {
  auto variant = read_valid_variant(bytes.data(), bytes.size());
  return variant ? "valid" : describe(variant.error());
}

std::string verdict(const variant_plan& plan) { return verdict(build_variant(plan).bytes); }

// The first `bits` bits of a variant, the rest of the last byte cleared.
std::vector<uint8_t> cut(const std::vector<uint8_t>& bytes, uint64_t bits) {
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>((bits + 7) / 8));
  if (bits % 8 != 0) out.back() &= static_cast<uint8_t>(0xFF00 >> (bits % 8));
  return out;
}

std::string hex_of(uint64_t v) { return hex(v); }

// ---------------------------------------------------------------- the whole stream

TEST(Variant, SmallestVariantOfEitherVersionIsValid) {
  variant_plan a;
  variant_plan b;
  b.version = 0x6b;
  const built_variant built_a = build_variant(a);
  const built_variant built_b = build_variant(b);
  EXPECT_EQ(verdict(built_a.bytes), "valid");
  EXPECT_EQ(verdict(built_b.bytes), "valid");
  EXPECT_EQ(built_b.bits - built_a.bits, 88u);
  EXPECT_EQ(validate_variant(built_a.bytes.data(), built_a.bytes.size()), 0);
  EXPECT_EQ(decode_variant(built_b.bytes.data(), built_b.bytes.size())->encoding_version, 0x6bu);
}

TEST(Variant, RichVariantDecodesEveryPartToItsPlace) {
  const variant_plan plan = rich_variant_plan();
  const built_variant built = build_variant(plan);
  auto variant = read_valid_variant(built.bytes.data(), built.bytes.size());
  ASSERT_TRUE(variant) << describe(variant.error());
  const game_variant& v = *variant;

  // Widths of the kept settings fields, in stream order.
  const uint32_t widths[settings_count] = {1, 8, 5, 7, 6, 7, 8, 8, 8, 4, 4, 6, 2, 5, 6, 3, 16};
  for (size_t i = 0; i < settings_count; ++i) {
    EXPECT_EQ(v.settings[i], plan.settings[i] & ((1u << widths[i]) - 1)) << i;
  }
  EXPECT_EQ(v.settings_traits[0].optional_value, 300);
  ASSERT_EQ(v.script_traits.size(), 2u);
  EXPECT_EQ(v.script_traits[1].name_index, 2);
  EXPECT_EQ(v.script_traits[1].traits.optional_value, 300);
  EXPECT_EQ(v.strings.strings,
            (std::vector<std::string>{"Juggernaut", "The juggernaut is faster", "Zombie", "caf\xC3\xA9"}));
  EXPECT_EQ(v.conditions.size(), every_condition().size());
  EXPECT_EQ(v.actions.size(), every_action().size());
  ASSERT_EQ(v.triggers.size(), 4u);
  EXPECT_EQ(v.triggers[3], (script_trigger{5, 4, 12, 9, 8, 7, 6}));
  EXPECT_EQ(v.global_number_fields, std::vector<uint8_t>(12, 1));
  EXPECT_EQ(v.variable_counts, (std::array<uint8_t, 5>{3, 31, 8, 15, 7}));
  EXPECT_EQ(v.optional_indices[0], std::nullopt);
  EXPECT_EQ(v.optional_indices[1], 0);
  EXPECT_EQ(v.optional_indices[3], 510);
  EXPECT_EQ(v.flag_indices, (std::vector<uint16_t>{0, 31, 32 * 63 + 4}));
  ASSERT_EQ(v.object_filters.size(), 3u);
  EXPECT_EQ(v.object_filters[0].string_index, -1);
  EXPECT_EQ(v.object_filters[1].string_index, 2);
  EXPECT_EQ(v.object_filters[1].constraint_index, -1);
  EXPECT_EQ(v.object_filters[2].string_index, 126);
  EXPECT_EQ(v.object_filters[2].constraint_index, 14);
}

// Every optional layout of the first half: when any width were wrong, the end of the stream
// would not line up and the variant would be refused.
TEST(Variant, HeaderLayoutsAllLineUp) {
  struct layout_case {
    const char* name;
    std::function<void(variant_plan&)> change;
  };
  const layout_case cases[] = {
      {"kind 4", [](variant_plan& s) { s.header_kind = 4; }},
      {"kind 5", [](variant_plan& s) { s.header_kind = 5; }},
      {"kind 6", [](variant_plan& s) { s.header_kind = 6; }},
      {"kind 7", [](variant_plan& s) { s.header_kind = 7; }},
      {"mode 1", [](variant_plan& s) { s.header_mode = 1; }},
      {"mode 2", [](variant_plan& s) { s.header_mode = 2; }},
      {"mode 7", [](variant_plan& s) { s.header_mode = 7; }},
      {"3-character text", [](variant_plan& s) { s.short_texts[0] = "abc"; }},
      {"16-character text", [](variant_plan& s) { s.short_texts = {"0123456789abcdef", "fedcba9876543210"}; }},
      {"128-character wide text", [](variant_plan& s) { s.wide_texts[1] = std::u16string(128, u'w'); }},
      {"trait optional values", [](variant_plan& s) { s.traits_optional_value = 511; }},
      {"block without flags", [](variant_plan& s) { s.block_flags = false; }},
      {"slot name tables", [](variant_plan& s) { s.slot_names = texts({"red", "x"}); s.slot_names.entries.resize(1); }},
  };
  for (const layout_case& c : cases) {
    variant_plan plan;
    c.change(plan);
    const built_variant built = build_variant(plan);
    EXPECT_EQ(verdict(built.bytes), "valid") << c.name;
  }
  variant_plan plain;
  variant_plan kind4;
  kind4.header_kind = 4;
  variant_plan kind7;
  kind7.header_kind = 7;
  variant_plan long_text;
  long_text.wide_texts[0] = std::u16string(128, u'w');
  variant_plan optional;
  optional.traits_optional_value = 1;
  const uint64_t base = build_variant(plain).bits;
  EXPECT_EQ(build_variant(kind4).bits - base, 32u);
  EXPECT_EQ(build_variant(kind7).bits - base, 8u);
  EXPECT_EQ(build_variant(long_text).bits - base, 2048u - 16u);
  EXPECT_EQ(build_variant(optional).bits - base, 5u * 9u);
}

TEST(Variant, EncodingVersionIsJudgedRightAfterItsBits) {
  for (uint64_t version : {0x6cu, 0x69u, 0u, 0xFFFFFFFFu}) {
    variant_plan plan;
    plan.version = version;
    const std::string expected = "encoding version " + hex_of(version);
    EXPECT_EQ(verdict(plan), expected);
    const auto bytes = build_variant(plan).bytes;
    for (size_t length = 4; length <= 7; ++length) {
      EXPECT_EQ(verdict(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)), expected);
    }
  }
  const auto good = build_variant(variant_plan{}).bytes;
  EXPECT_EQ(verdict(std::vector<uint8_t>(good.begin(), good.begin() + 6)), out_of_data(32, 32));
  EXPECT_EQ(verdict(std::vector<uint8_t>(good.begin(), good.begin() + 3)), out_of_data(0, 32));
}

// The builder and the decoder share one reading of the layout; these positions are summed by
// hand from the field widths instead, over a variant whose every field is 0 (so every text is
// just its terminator, every table and list is empty and each thirty-entry block entry takes
// its 7 extra bits). A width or an order wrong in both would still move them.
namespace zeros {

constexpr uint64_t bits6a_at = 8831;           // 3444 before the script traits, 5387 after
constexpr uint64_t bits6b_at = bits6a_at + 88;   // the trailer of 0x6b
constexpr uint64_t script_traits_at = 3444;
constexpr uint64_t script_setting_at = 3969;    // the 16-bit kept field
constexpr uint64_t variables_at = 6644;
constexpr uint64_t hud_widgets_at = 6712;
constexpr uint64_t optional_indices_at = 6715;
constexpr uint64_t flag_words_at = 6778;

std::vector<uint8_t> variant(uint32_t version, uint64_t bits) {
  std::vector<uint8_t> bytes((bits + 7) / 8, 0);
  bytes[3] = static_cast<uint8_t>(version);
  return bytes;
}

void put(std::vector<uint8_t>& bytes, uint64_t position, uint32_t width, uint64_t value) {
  for (uint32_t i = 0; i < width; ++i) {
    if ((value >> (width - 1 - i)) & 1) bytes[(position + i) / 8] |= static_cast<uint8_t>(0x80 >> ((position + i) % 8));
  }
}

}  // namespace zeros

TEST(Layout, AllZeroVariantHasItsHandCountedLength) {
  EXPECT_EQ(verdict(zeros::variant(0x6a, zeros::bits6a_at)), "valid");
  EXPECT_EQ(verdict(zeros::variant(0x6b, zeros::bits6b_at)), "valid");
  // One byte more leaves the fill bit and that byte unread.
  EXPECT_EQ(verdict(zeros::variant(0x6a, zeros::bits6a_at + 8)), "9 bit(s) left after the variant");
  // One byte less: the flag words run out (the last word starts at 8794).
  EXPECT_EQ(verdict(zeros::variant(0x6a, zeros::bits6a_at - 8)), out_of_data(8794, 32));
  // The 0x6b trailer is read only for 0x6b.
  EXPECT_EQ(verdict(zeros::variant(0x6b, zeros::bits6a_at)), out_of_data(8831, 32));
}

TEST(Layout, CountsJudgedAtTheirHandCountedPositions) {
  struct stored_field {
    uint64_t position;
    uint32_t width;
    uint64_t value;
  };
  struct position_case {
    std::vector<stored_field> fields;
    std::string expected;
  };
  const uint64_t t = zeros::script_traits_at;
  const uint64_t v = zeros::variables_at;
  const position_case cases[] = {
      {{{t, 5, 17}}, "17 script traits; the simulation holds at most 16"},
      {{{t + 5, 5, 1}}, "user options"},
      // One entry with no language present, then its 15-bit size field.
      {{{t + 10, 7, 1}, {t + 10 + 7 + 12, 15, 19457}},
       "string table 0x4c01 bytes; the simulation's buffer holds 0x4c00"},
      {{{v, 4, 13}}, "too many global numbers"},
      {{{v + 4, 4, 15}}, "global timers"},
      {{{v + 8, 4, 15}}, "global teams"},
      {{{v + 25, 3, 7}}, "player timers"},
      {{{v + 28, 3, 7}}, "player teams"},
      {{{v + 31, 3, 7}}, "player players"},
      {{{v + 34, 3, 7}}, "player objects"},
      {{{v + 41, 3, 7}}, "object timers"},
      {{{v + 44, 2, 3}}, "object teams"},
      {{{v + 46, 3, 7}}, "object players"},
      {{{v + 52, 4, 15}}, "team numbers"},
      {{{v + 56, 3, 7}}, "team timers"},
      {{{v + 59, 3, 7}}, "team teams"},
      {{{v + 62, 3, 7}}, "team players"},
      {{{v + 65, 3, 7}}, "team objects"},
      {{{zeros::hud_widgets_at, 3, 5}}, "5 HUD widgets; the simulation holds at most 4"},
  };
  for (const position_case& c : cases) {
    auto bytes = zeros::variant(0x6a, zeros::bits6a_at);
    for (const stored_field& f : c.fields) zeros::put(bytes, f.position, f.width, f.value);
    EXPECT_EQ(verdict(bytes), c.expected) << c.fields[0].position;
  }
}

TEST(Layout, KeptValuesAtTheirHandCountedPositions) {
  auto bytes = zeros::variant(0x6a, zeros::bits6a_at);
  zeros::put(bytes, 712, 1, 1);                     // the kept bit among the five single bits
  zeros::put(bytes, 716, 8, 0xA7);                  // first settings field
  zeros::put(bytes, 1436, 3, 5);                    // the 3-bit kept field after the trait sets
  zeros::put(bytes, zeros::script_setting_at, 16, 0xBEEF);
  zeros::put(bytes, zeros::optional_indices_at, 9, 1);          // index 0
  zeros::put(bytes, zeros::optional_indices_at + 6 * 9, 9, 511);  // the seventh: index 510
  zeros::put(bytes, zeros::flag_words_at, 32, 0x80000001u);       // word 0: indices 0 and 31
  zeros::put(bytes, zeros::flag_words_at + 63 * 32, 32, 0x2u);    // word 63: index 2017
  auto variant = decode_variant(bytes.data(), bytes.size());
  ASSERT_TRUE(variant) << describe(variant.error());
  EXPECT_EQ(variant->settings[0], 1);
  EXPECT_EQ(variant->settings[1], 0xA7);
  EXPECT_EQ(variant->settings[15], 5);
  EXPECT_EQ(variant->settings[16], 0xBEEF);
  EXPECT_EQ(variant->optional_indices[0], 0);
  EXPECT_EQ(variant->optional_indices[1], std::nullopt);
  EXPECT_EQ(variant->optional_indices[6], 510);
  EXPECT_EQ(variant->flag_indices, (std::vector<uint16_t>{0, 31, 2017}));
}

// ---------------------------------------------------------------- limits of the script section

// A refusal that is made as soon as a count is read: the same message with the data cut right
// after the count, since nothing after it is read.
struct count_case {
  const char* name;
  std::function<void(variant_plan&)> change;
  const char* mark;        // where the count starts
  uint32_t count_bits;     // its width: cut right after it
  std::string expected;
};

TEST(Variant, CountsRefusedAsSoonAsRead) {
  const count_case cases[] = {
      {"17 script traits", [](variant_plan& s) { s.script_traits_count = 17; }, "script_traits", 5,
       "17 script traits; the simulation holds at most 16"},
      {"31 script traits", [](variant_plan& s) { s.script_traits_count = 31; }, "script_traits", 5,
       "31 script traits; the simulation holds at most 16"},
      {"user options", [](variant_plan& s) { s.user_options = 1; }, "user options", 5, "user options"},
      {"13 global numbers", [](variant_plan& s) { s.variables[row_global_numbers] = 13; }, "variables", 4,
       "too many global numbers"},
      {"5 HUD widgets", [](variant_plan& s) { s.hud_widgets = 5; }, "hud_widgets", 3,
       "5 HUD widgets; the simulation holds at most 4"},
      {"7 HUD widgets", [](variant_plan& s) { s.hud_widgets = 7; }, "hud_widgets", 3,
       "7 HUD widgets; the simulation holds at most 4"},
  };
  for (const count_case& c : cases) {
    variant_plan plan;
    c.change(plan);
    const built_variant built = build_variant(plan);
    EXPECT_EQ(verdict(built.bytes), c.expected) << c.name;
    const std::string mark = c.mark == std::string("user options") ? "user_options" : c.mark;
    EXPECT_EQ(verdict(cut(built.bytes, built.marks.at(mark) + c.count_bits)), c.expected) << c.name << " cut";
  }
}

TEST(Variant, LimitsAcceptTheirLargestCount) {
  variant_plan plan;
  plan.script_traits.assign(16, {0, 0});
  plan.strings = texts({"only"});
  plan.variables[row_global_numbers] = 12;
  plan.variables[row_player_numbers] = 8;
  plan.hud_widgets = 4;
  plan.filters.assign(16, {});
  plan.actions.assign(1297, put_empty_action);
  EXPECT_EQ(verdict(plan), "valid");
}

TEST(Variant, VariablesThatMustBeAbsent) {
  const std::pair<variable_row, const char*> rows[] = {
      {row_global_timers, "global timers"},   {row_global_teams, "global teams"},     {row_player_timers, "player timers"},
      {row_player_teams, "player teams"},     {row_player_players, "player players"}, {row_player_objects, "player objects"},
      {row_object_timers, "object timers"},   {row_object_teams, "object teams"},     {row_object_players, "object players"},
      {row_team_numbers, "team numbers"},     {row_team_timers, "team timers"},       {row_team_teams, "team teams"},
      {row_team_players, "team players"},     {row_team_objects, "team objects"},
  };
  for (auto [row, message] : rows) {
    variant_plan plan;
    // The largest count the field carries: catches a count read with the wrong width.
    plan.variables[row] = (uint64_t{1} << variable_count_widths[row]) - 1;
    EXPECT_EQ(verdict(plan), message) << message;
  }
  // The object teams count is 2 bits wide: 3 in it is refused, and the 3-bit object players
  // count after it is read from the right place.
  variant_plan plan;
  plan.variables[row_object_players] = 1;
  EXPECT_EQ(verdict(plan), "object players");
}

TEST(Variant, PlayerNumbersAreJudgedAfterTheirElements) {
  variant_plan plan;
  plan.variables[row_player_numbers] = 9;
  const built_variant built = build_variant(plan);
  EXPECT_EQ(verdict(built.bytes), "9 player numbers; the simulation holds at most 8");
  // The data ends among the nine elements: out_of_data, not the limit.
  const uint64_t first_element = built.marks.at("variables") + 4 + 4 + 4 + 4 + 4 + 5 + 4;
  const auto truncated = cut(built.bytes, first_element + 8 * 5);
  auto result = read_valid_variant(truncated.data(), truncated.size());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, decode_error::error_kind::out_of_data);
}

TEST(Variant, ObjectFilterConstraintFlags) {
  for (uint64_t flags = 0; flags < 8; ++flags) {
    variant_plan plan;
    plan.filters = {{1, flags, 3}};
    const bool accepted = flags == 0 || flags == 2;
    EXPECT_EQ(verdict(plan), accepted ? "valid" : "a filter with a type or number constraint") << flags;
  }
  variant_plan none;
  none.filters = {{1, 0, 0}};
  variant_plan middle;
  middle.filters = {{1, 2, 0}};
  EXPECT_EQ(build_variant(middle).bits - build_variant(none).bits, 4u);
}

TEST(Variant, TrailingBits) {
  variant_plan plan;
  const built_variant exact = build_variant(plan);
  const uint64_t fill = (8 - exact.bits % 8) % 8;
  // Whatever the fill of the last byte, whole extra bytes are refused with the count of every
  // unread bit, the fill included.
  for (uint64_t extra = 0; extra < 24; ++extra) {
    plan.extra_bits = extra;
    const built_variant built = build_variant(plan);
    const uint64_t unread = built.bytes.size() * 8 - exact.bits;
    const std::string expected = unread >= 8 ? std::to_string(unread) + " bit(s) left after the variant" : "valid";
    EXPECT_EQ(verdict(built.bytes), expected) << extra;
  }
  EXPECT_LT(fill, 8u);
}

// ---------------------------------------------------------------- checks on the finished variant

TEST(Variant, ChecksOnTheFinishedVariant) {
  struct check_case {
    const char* name;
    std::function<void(variant_plan&)> change;
    std::string expected;
  };
  const check_case cases[] = {
      {"name index equals string count", [](variant_plan& s) { s.script_traits = {{2, 0}}; },
       "script traits name string 2 of 2"},
      {"description index equals string count", [](variant_plan& s) { s.script_traits = {{0, 2}}; },
       "script traits name string 2 of 2"},
      {"indices into an empty table", [](variant_plan& s) { s.strings = {}; s.script_traits = {{0, 0}}; },
       "script traits name string 0 of 0"},
      {"second traits entry", [](variant_plan& s) { s.script_traits = {{1, 1}, {0, 127}}; },
       "script traits name string 127 of 2"},
      {"applies traits 3 of 3",
       [](variant_plan& s) {
         s.script_traits = {{0, 0}, {0, 0}, {0, 0}};
         s.actions = {[](bit_writer& w) { put_apply_traits_action(w, 2); }, [](bit_writer& w) { put_apply_traits_action(w, 3); }};
       },
       "an action applies script traits 3 of 3"},
      {"applies traits without any", [](variant_plan& s) { s.actions = {[](bit_writer& w) { put_apply_traits_action(w, 0); }}; },
       "an action applies script traits 0 of 0"},
      {"1298 actions", [](variant_plan& s) { s.actions.assign(1298, put_empty_action); },
       "1298 actions; the simulation's store holds at most 1297"},
      {"2047 actions", [](variant_plan& s) { s.actions.assign(2047, put_empty_action); },
       "2047 actions; the simulation's store holds at most 1297"},
      {"17 object filters", [](variant_plan& s) { s.filters.assign(17, {}); },
       "17 object filters; the simulation's store holds at most 16"},
      {"31 object filters", [](variant_plan& s) { s.filters.assign(31, {}); },
       "31 object filters; the simulation's store holds at most 16"},
      // Several failures: the order of the checks decides.
      {"strings before actions",
       [](variant_plan& s) {
         s.script_traits = {{9, 0}};
         s.actions.assign(1298, [](bit_writer& w) { put_apply_traits_action(w, 5); });
         s.filters.assign(17, {});
       },
       "script traits name string 9 of 2"},
      {"traits index before store sizes",
       [](variant_plan& s) {
         s.actions.assign(1298, [](bit_writer& w) { put_apply_traits_action(w, 5); });
         s.filters.assign(17, {});
       },
       "an action applies script traits 5 of 0"},
      {"actions before filters",
       [](variant_plan& s) {
         s.actions.assign(1298, put_empty_action);
         s.filters.assign(17, {});
       },
       "1298 actions; the simulation's store holds at most 1297"},
      // Reading comes first: a refusal while decoding wins over every check.
      {"decode before checks",
       [](variant_plan& s) {
         s.script_traits = {{9, 0}};
         s.hud_widgets = 5;
       },
       "5 HUD widgets; the simulation holds at most 4"},
  };
  for (const check_case& c : cases) {
    variant_plan plan;
    plan.strings = texts({"a", "b"});
    c.change(plan);
    const built_variant built = build_variant(plan);
    EXPECT_EQ(verdict(built.bytes), c.expected) << c.name;
    EXPECT_EQ(validate_variant(built.bytes.data(), built.bytes.size()), 1) << c.name;
  }
}

TEST(Variant, CheckRepeatsTheScriptTraitsLimit) {
  game_variant variant;
  variant.script_traits.resize(17);
  auto status = check_variant(variant);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "17 script traits; the simulation holds at most 16");
  game_variant conditions;
  conditions.conditions.resize(2134);
  EXPECT_EQ(check_variant(conditions).error().message, "2134 conditions; the simulation's store holds at most 2133");
  game_variant triggers;
  triggers.triggers.resize(3166);
  EXPECT_EQ(check_variant(triggers).error().message, "3166 triggers; the simulation's store holds at most 3165");
}

// ---------------------------------------------------------------- the C entry

TEST(ValidateVariant, NullEmptyAndOversized) {
  EXPECT_EQ(validate_variant(nullptr, 0), -1);
  EXPECT_EQ(validate_variant(nullptr, 100), -1);
  const uint8_t one = 0x6a;
  EXPECT_EQ(validate_variant(&one, 0), 1);
  EXPECT_EQ(verdict(std::vector<uint8_t>{}), out_of_data(0, 32));
  // One real byte behind a length of 20,481: refused without a read (ASan would see one).
  EXPECT_EQ(validate_variant(&one, 20481), 1);
  auto oversized = read_valid_variant(&one, 20481);
  EXPECT_EQ(oversized.error().message, "20481 bytes; the simulation reads at most 0x5000");
  EXPECT_EQ(validate_variant(&one, UINT64_MAX), 1);
}

TEST(ValidateVariant, ExactlyTheLimitIsDecoded) {
  variant_plan plan;
  plan.strings = texts({"pad"});
  const uint64_t base = build_variant(plan).bytes.size();
  plan.strings.buffer.resize(plan.strings.buffer.size() + (20480 - base), 'p');
  const built_variant built = build_variant(plan);
  ASSERT_EQ(built.bytes.size(), 20480u);
  EXPECT_EQ(validate_variant(built.bytes.data(), built.bytes.size()), 0);
}

// ---------------------------------------------------------------- truncation

// Cut anywhere, a variant must be refused cleanly; cut on a byte, it can only run out of data,
// and the failed read must straddle the end.
TEST(Truncation, EveryPrefixOfARichVariant) {
  const built_variant built = build_variant(rich_variant_plan());
  ASSERT_EQ(verdict(built.bytes), "valid");
  for (uint64_t bits = 0; bits < built.bits; ++bits) {
    const auto bytes = cut(built.bytes, bits);
    auto result = read_valid_variant(bytes.data(), bytes.size());
    ASSERT_FALSE(result && bits / 8 + 1 < built.bytes.size()) << bits;
    if (result) continue;  // a cut inside the last byte can still end validly
    const decode_error& error = result.error();
    if (bits % 8 == 0) {
      ASSERT_EQ(error.kind, decode_error::error_kind::out_of_data) << bits << ": " << describe(error);
    }
    if (error.kind == decode_error::error_kind::out_of_data) {
      const uint64_t end = bytes.size() * 8;
      EXPECT_LE(error.position, end) << bits;
      EXPECT_GT(error.position + error.width, end) << bits;
      EXPECT_GE(error.width, 1u);
      EXPECT_LE(error.width, 64u);
    }
  }
}

}  // namespace
}  // namespace quellix::testing

namespace quellix::testing {
namespace {

TEST(VariantTitle, TheFirstWideTextWhateverTheStampsHold) {
  struct title_case {
    std::array<std::string, 2> stamps;
    std::u16string title;
  };
  const title_case cases[] = {
      {{"", ""}, u""},
      {{"", ""}, u"Slayer"},
      {{"abc", std::string(16, 'x')}, u"\u041a\u043e\u0440\u043e\u043b\u044c \U0001F3AE"},  // stamps of every length
      {{std::string(15, 'y'), "z"}, std::u16string(128, u'w')},                             // as long as it gets
  };
  for (const auto& c : cases) {
    variant_plan plan;
    plan.short_texts = c.stamps;
    plan.wide_texts = {c.title, u"the description"};
    const built_variant built = build_variant(plan);
    uint16_t out[variant_title_chars];
    const int32_t units = variant_title(built.bytes.data(), built.bytes.size(), out, variant_title_chars);
    ASSERT_EQ(units, static_cast<int32_t>(c.title.size()));
    EXPECT_EQ(std::u16string(out, out + units), c.title);
    // A buffer too small takes what fits.
    uint16_t small[3];
    EXPECT_EQ(variant_title(built.bytes.data(), built.bytes.size(), small, 3), std::min<int32_t>(3, units));
    // Bytes that end inside the header have no title.
    EXPECT_EQ(variant_title(built.bytes.data(), 60, out, variant_title_chars), -1);
  }
  EXPECT_EQ(variant_title(nullptr, 0, nullptr, 0), -1);
}

}  // namespace
}  // namespace quellix::testing

namespace quellix::testing {
namespace {

TEST(ValidateVariantAt, TheReasonAndTheBitItPointsAt) {
  const built_variant valid = build_variant(variant_plan{});
  variant_plan bad_version;
  bad_version.version = 0x6c;
  struct at_case {
    std::vector<uint8_t> bytes;
    int32_t verdict;
    std::string reason;
    int64_t position;
  };
  const at_case cases[] = {
      {valid.bytes, 0, "", -1},
      // The version is read whole and then refused: the reading stands past its 32 bits.
      {build_variant(bad_version).bytes, 1, "encoding version 0x6c", 32},
      // Bytes that end inside the fixed header: the read that failed began at bit 64.
      {cut(valid.bytes, 64), 1, "out of data at bit 64, 4 bit(s) wanted", 64},
      // Too long to be read at all: no bit to point at.
      {std::vector<uint8_t>(20481, 0), 1, "", -1},
  };
  for (const auto& c : cases) {
    char reason[256];
    int64_t position = 7;
    EXPECT_EQ(validate_variant_at(c.bytes.data(), c.bytes.size(), reason, sizeof reason, &position), c.verdict);
    if (!c.reason.empty()) EXPECT_EQ(std::string(reason), c.reason);
    EXPECT_EQ(position, c.position) << reason;
  }
}

}  // namespace
}  // namespace quellix::testing
