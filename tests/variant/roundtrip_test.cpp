// The complete dump and build: every accepted variant comes back bit for bit, every JSON build
// accepts dumps back the same, edits give the variant they describe, and JSON that cannot be
// encoded is refused with its path.

#include <gtest/gtest.h>

#include <random>

#include "variant/variant_json.h"
#include "tests/variant/variant_builder.h"

namespace quellix::testing {
namespace {

// The value at a path of a document ("script.actions[3].type"), or null when it has none.
json_value* at(json_value& root, const std::string& path) {
  // Walks from the root. A '.' is skipped, "[n]" moves to item n, and anything else up to the next
  // '.' or '[' is a member name. "script.actions[3].type" goes to script, then actions, then item
  // 3, then type.
  json_value* node = &root;
  size_t i = 0;
  // The walk stops as soon as a step yields null, and that null is returned.
  while (node && i < path.size()) {
    if (path[i] == '.') {
      ++i;
    } else if (path[i] == '[') {
      const size_t close = path.find(']', i);
      const size_t index = std::stoul(path.substr(i + 1, close - i - 1));
      // An index past the end gives null instead of reading outside items.
      node = index < node->items.size() ? &node->items[index] : nullptr;
      i = close + 1;
    } else {
      size_t end = path.find_first_of(".[", i);
      if (end == std::string::npos) end = path.size();
      node = node->member(path.substr(i, end - i));
      i = end;
    }
  }
  return node;
}

json_value dumped(const std::vector<uint8_t>& bytes) {
  const field_map map = map_fields(bytes.data(), bytes.size());
  // EXPECT does not stop the test, so the dump still runs and later expectations report against
  // it.
  EXPECT_FALSE(map.refusal) << describe(map.refusal->error);
  return dump_tree(map);
}

// Dump, build: the same bytes; dump again: the same JSON.
void expect_round_trip(const std::vector<uint8_t>& bytes, const std::string& name) {
  const field_map map = map_fields(bytes.data(), bytes.size());
  ASSERT_FALSE(map.refusal) << name << ": " << describe(map.refusal->error);
  // The JSON text, not the tree, goes through the encoder, so printing and parsing are covered as
  // well.
  const std::string json = dump_json(map);
  auto encoded = encode_variant_json(json);
  ASSERT_TRUE(encoded) << name << ": " << describe(encoded.error());
  ASSERT_FALSE(encoded->refusal) << name;
  // The bytes must match exactly, fill bits included.
  ASSERT_EQ(encoded->bytes, bytes) << name;
  // Dumping the rebuilt bytes must give the same JSON text again.
  EXPECT_EQ(dump_json(map_fields(encoded->bytes.data(), encoded->bytes.size())), json) << name;
}

// Uniform choice; from must hold at least one element.
template <class T>
T pick(std::mt19937_64& rng, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}

// Uniform in 0..n-1; n must be at least 1.
uint64_t below(std::mt19937_64& rng, uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); }

// A valid variant with random choices of everything the format lets vary.
std::vector<uint8_t> random_variant(std::mt19937_64& rng) {
  // Built on the first call and reused by every later call.
  static const auto conditions = every_condition();
  static const auto actions = every_action();
  static const auto triggers = every_trigger();
  variant_plan plan;
  // Either 0x6b or 0x6a, the two versions the encoding version refusal allows.
  plan.version = below(rng, 2) ? 0x6b : 0x6a;
  plan.header_kind = below(rng, 8);
  plan.header_mode = below(rng, 8);
  // 0 to 16 letters, the length of the longest stamp in the header text cases.
  std::string short_text(below(rng, 17), 'a');
  for (auto& c : short_text) c = static_cast<char>('a' + below(rng, 26));
  plan.short_texts = {short_text, ""};
  // 0 to 128 units. The unencodable cases refuse 129.
  plan.wide_texts = {std::u16string(below(rng, 129), u'\x263a'), u""};
  for (auto& setting : plan.settings) setting = static_cast<uint16_t>(below(rng, 65536));
  if (below(rng, 2)) plan.traits_optional_value = below(rng, 512);
  if (below(rng, 2)) plan.slot_names = texts({"s"});
  plan.block_flags = below(rng, 2) != 0;
  std::vector<std::string> strings;
  // Each string ends in bytes over 127, so the table holds non-ASCII text.
  for (uint64_t i = below(rng, 6); i > 0; --i) strings.push_back(std::string(below(rng, 12), 'x') + "\xC3\xA9");
  plan.strings = texts(strings);
  for (uint64_t i = below(rng, 4) + 1; i > 0; --i) plan.script_traits.push_back({0, 0});
  // With no strings, the traits' index 0 would name nothing (index 1 with none is refused), so one
  // string is supplied.
  if (strings.empty()) plan.strings = texts({"name"});
  for (uint64_t i = below(rng, 40); i > 0; --i) plan.conditions.push_back(pick(rng, conditions));
  for (uint64_t i = below(rng, 40); i > 0; --i) plan.actions.push_back(pick(rng, actions));
  for (uint64_t i = below(rng, 40); i > 0; --i) plan.triggers.push_back(pick(rng, triggers));
  // Each count is drawn within its limit. Global numbers 0..12 and player numbers 0..8 match the
  // ranges the refusals name.
  plan.variables[row_global_numbers] = below(rng, 13);
  plan.variables[row_global_players] = below(rng, 16);
  plan.variables[row_global_objects] = below(rng, 32);
  plan.variables[row_player_numbers] = below(rng, 9);
  plan.variables[row_object_numbers] = below(rng, 16);
  plan.variables[row_object_objects] = below(rng, 8);
  plan.hud_widgets = below(rng, 5);
  for (auto& index : plan.optional_indices) index = below(rng, 512);
  // About one word in four gets random bits; the rest stay 0.
  for (auto& word : plan.flag_words) word = below(rng, 4) == 0 ? static_cast<uint32_t>(rng()) : 0;
  for (uint64_t i = below(rng, 17); i > 0; --i) {
    // Up to 16 filters with flags of 0 or 2, the values the filter refusal allows.
    plan.filters.push_back({below(rng, 128), below(rng, 2) * 2, below(rng, 16)});
  }
  built_variant built = build_variant(plan);
  // Fill bits as a real file may have them: anything.
  if (built.bits % 8 != 0) built.bytes.back() |= static_cast<uint8_t>(below(rng, 256) >> (built.bits % 8));
  return built.bytes;
}

TEST(RoundTrip, GeneratedVariantsComeBackBitForBit) {
  // A fixed seed makes every run generate the same 2000 variants.
  std::mt19937_64 rng(20261217);
  for (int i = 0; i < 2000; ++i) {
    const auto bytes = random_variant(rng);
    expect_round_trip(bytes, "variant " + std::to_string(i));
    // Stops at the first fatal failure instead of repeating it for each later variant.
    if (::testing::Test::HasFatalFailure()) return;
  }
  expect_round_trip(build_variant(rich_variant_plan()).bytes, "rich");
  // The default plan gives the smallest variant.
  expect_round_trip(build_variant(variant_plan{}).bytes, "smallest");
}

// The header's texts are JSON strings: every UTF-16 unit the variant holds comes back, an unpaired
// surrogate as its escape, and the 8-bit texts keep every byte.
TEST(RoundTrip, HeaderTextsAreStringsThatComeBackUnitForUnit) {
  struct text_case {
    const char* name;
    std::string short_text;
    std::u16string wide_text;
    std::string short_json;  // as the dump writes them
    std::string wide_json;
  };
  const text_case cases[] = {
      {"plain", "stamp", u"Slayer", "\"stamp\"", "\"Slayer\""},
      {"a pair", "", u"\xD83D\xDE00!", "\"\"", "\"\xF0\x9F\x98\x80!\""},
      {"a lone high surrogate", "", u"a\xD800" u"b", "\"\"", "\"a\\ud800b\""},
      {"surrogates the wrong way round", "", u"\xDC00\xD800", "\"\"", "\"\\udc00\\ud800\""},
      {"a high surrogate last", "", u"x\xDBFF", "\"\"", "\"x\\udbff\""},
      {"bytes over 127, the longest stamp", "caf\xE9\x01\x7f\xff-456789ab", u"", "\"caf\xC3\xA9\\u0001\\u007f\xC3\xBF-456789ab\"",
       "\"\""},
      {"the longest wide text, no terminator", "", std::u16string(128, u'w'), "\"\"", "\"" + std::string(128, 'w') + "\""},
  };
  // Each case checks that both texts appear in the dump as expected and that the variant still
  // round-trips.
  for (const text_case& c : cases) {
    variant_plan plan;
    plan.short_texts = {c.short_text, ""};
    plan.wide_texts = {c.wide_text, u""};
    const auto bytes = build_variant(plan).bytes;
    const std::string json = dump_json(map_fields(bytes.data(), bytes.size()));
    // Matches on the "text" member as the dump spells it. The first 800 characters of the dump are
    // printed to help find a mismatch.
    EXPECT_NE(json.find("\"text\": " + c.short_json), std::string::npos) << c.name << "\n" << json.substr(0, 800);
    EXPECT_NE(json.find("\"text\": " + c.wide_json), std::string::npos) << c.name << "\n" << json.substr(0, 800);
    expect_round_trip(bytes, c.name);
  }
}

// An edit of the rich variant's JSON, and what the decoded result must show.
struct edit_case {
  const char* name;
  std::function<void(json_value&)> edit;
  std::function<void(const game_variant& before, const game_variant& after)> expect;
};

// Turns the node into a whole number. The ASSERT returns only from this helper, so the calling
// test goes on.
void set_number(json_value& root, const std::string& path, uint64_t value) {
  json_value* node = at(root, path);
  ASSERT_NE(node, nullptr) << path;
  node->kind = json_value::value_kind::number;
  node->whole = true;
  node->number = value;
}

TEST(RoundTrip, JsonEditsGiveTheVariantTheyDescribe) {
  const auto original = build_variant(rich_variant_plan()).bytes;
  // Decoded once as the baseline that every case compares against.
  const game_variant before = *read_valid_variant(original.data(), original.size());
  const edit_case cases[] = {
      {"a setting", [](json_value& d) { set_number(d, "settings.kept_1", 77); },
       [](const game_variant& b, const game_variant& a) {
         // settings[1] is the field the JSON names kept_1.
         EXPECT_EQ(a.settings[1], 77);
         EXPECT_EQ(a.actions, b.actions);
       }},
      {"a string",
       [](json_value& d) { at(d, "script.strings.texts[1]")->text = "The juggernaut is much faster"; },
       [](const game_variant& b, const game_variant& a) {
         auto strings = b.strings.strings;
         // Only the edited string changes.
         strings[1] = "The juggernaut is much faster";
         EXPECT_EQ(a.strings.strings, strings);
       }},
      {"a string added",
       [](json_value& d) {
         json_value text;
         text.kind = json_value::value_kind::string;
         text.text = "Infection";
         at(d, "script.strings.texts")->items.push_back(text);
       },
       [](const game_variant& b, const game_variant& a) {
         auto strings = b.strings.strings;
         strings.push_back("Infection");
         EXPECT_EQ(a.strings.strings, strings);
       }},
      {"a trigger added",
       [](json_value& d) {
         json_value* triggers = at(d, "script.triggers");
         json_value copy = triggers->items[0];
         copy.member("value_9")->number = 300;
         triggers->items.push_back(copy);
         // The count must rise with the array, or the encoder refuses the mismatch, as the
         // unencodable cases show.
         at(d, "script.triggers_count")->number += 1;
       },
       [](const game_variant& b, const game_variant& a) {
         ASSERT_EQ(a.triggers.size(), b.triggers.size() + 1);
         script_trigger added = b.triggers[0];
         added.value_9 = 300;
         EXPECT_EQ(a.triggers.back(), added);
         // The original triggers come first, unchanged.
         EXPECT_TRUE(std::equal(b.triggers.begin(), b.triggers.end(), a.triggers.begin()));
       }},
      {"the last action removed",
       [](json_value& d) {
         at(d, "script.actions")->items.pop_back();
         // As when adding, the array and its count change together.
         at(d, "script.actions_count")->number -= 1;
       },
       [](const game_variant& b, const game_variant& a) {
         EXPECT_EQ(a.actions, std::vector<script_action>(b.actions.begin(), b.actions.end() - 1));
         EXPECT_EQ(a.triggers, b.triggers);
       }},
  };
  for (const edit_case& c : cases) {
    // Every case edits a fresh dump of the same rich variant.
    json_value document = dumped(original);
    c.edit(document);
    auto encoded = encode_variant(document);
    ASSERT_TRUE(encoded) << c.name << ": " << describe(encoded.error());
    // Encoded bytes that the validator would refuse come with a refusal; these edits must not
    // produce one.
    ASSERT_FALSE(encoded->refusal) << c.name << ": " << describe(*encoded->refusal);
    auto after = read_valid_variant(encoded->bytes.data(), encoded->bytes.size());
    ASSERT_TRUE(after) << c.name;
    c.expect(before, *after);
    // Whatever was edited, what build accepts dumps back as it was given.
    json_value again = dumped(encoded->bytes);
    auto rebuilt = encode_variant(again);
    ASSERT_TRUE(rebuilt) << c.name;
    // Dumping and re-encoding the edited bytes must give them back unchanged.
    EXPECT_EQ(rebuilt->bytes, encoded->bytes) << c.name;
  }
}

TEST(RoundTrip, JsonThatCannotBeEncodedIsRefusedWithItsPath) {
  const auto original = build_variant(rich_variant_plan()).bytes;
  struct unencodable_case {
    const char* name;
    std::function<void(json_value&)> edit;
    std::string error;
  };
  // Each error names the JSON path and, where a limit applies, the value and the limit.
  const unencodable_case cases[] = {
      {"beyond the width", [](json_value& d) { set_number(d, "settings.kept_1", 256); },
       "settings.kept_1: 256 does not fit in 8 bit(s) (at most 255)"},
      {"missing",
       [](json_value& d) {
         auto& members = at(d, "header")->members;
         // Removes the header's third member, which the expected error names header.kind.
         members.erase(members.begin() + 2);
       },
       "header.kind: missing"},
      {"a count that disagrees", [](json_value& d) { at(d, "script.actions_count")->number += 1; },
       "script.actions_count: 25 disagrees with the 24 element(s) of script.actions"},
      {"an element too many", [](json_value& d) {
         json_value* widgets = at(d, "script.widgets");
         // Duplicates the first widget without raising widgets_count, which stays at the rich
         // variant's 4.
         widgets->items.push_back(widgets->items[0]);
       },
       "script.widgets_count: 4 disagrees with the 5 element(s) of script.widgets"},
      {"a field the tag does not carry",
       [](json_value& d) {
         // The first action's team operand has tag 4: a value, no extra.
         json_value extra;
         extra.kind = json_value::value_kind::number;
         extra.whole = true;
         at(d, "script.actions[0].operands[1]")->members.push_back({"extra", extra});
       },
       "script.actions[0].operands[1].extra: not a field of this variant"},
      {"an unknown field",
       [](json_value& d) {
         json_value one;
         one.kind = json_value::value_kind::number;
         one.whole = true;
         at(d, "script")->members.push_back({"colour", one});
       },
       "script.colour: not a field of this variant"},
      {"not a number",
       [](json_value& d) {
         json_value* node = at(d, "settings.kept_1");
         node->kind = json_value::value_kind::string;
         node->text = "77";
       },
       "settings.kept_1 is a string, not a number"},
      {"a string table over its buffer",
       [](json_value& d) { at(d, "script.strings.texts[0]")->text = std::string(19500, 'x'); },
       "script.strings.texts: string table 19539 bytes; the simulation's buffer holds 19456 (the validator refuses this value, and "
       "what follows it depends on it)"},
      {"a slot name over its table's widths",
       [](json_value& d) { at(d, "slots[0].names.texts[0]")->text = std::string(70, 'n'); },
       "slots[0].names.texts: the texts take 71 bytes laid out; the table's size field holds at most 63"},
      {"a text that is not a string", [](json_value& d) { at(d, "script.strings.texts[0]")->kind = json_value::value_kind::null; },
       "script.strings.texts[0] is not a string"},
      {"an unpaired surrogate in a string table",
       [](json_value& d) { at(d, "script.strings.texts[0]")->text = "a\xED\xA0\x80"; },
       "script.strings.texts[0]: holds an unpaired surrogate, which a UTF-8 string table cannot"},
      {"a wide text too long", [](json_value& d) { at(d, "header.wide_texts[1].text")->text = std::string(129, 'w'); },
       "header.wide_texts[1].text: 129 UTF-16 units; the text holds at most 128"},
      {"a character beyond a stamp's 8 bits",
       [](json_value& d) { at(d, "header.stamps[0].text")->text = "\xC4\x80"; },
       "header.stamps[0].text: U+0100 is not an 8-bit character (this text holds U+0001 to U+00FF)"},
      {"a zero inside a text", [](json_value& d) { at(d, "header.wide_texts[0].text")->text = std::string("a\0b", 3); },
       "header.wide_texts[0].text: holds U+0000, which ends a text"},
  };
  for (const unencodable_case& c : cases) {
    json_value document = dumped(original);
    c.edit(document);
    auto encoded = encode_variant(document);
    ASSERT_FALSE(encoded) << c.name;
    EXPECT_EQ(describe(encoded.error()), c.error) << c.name;
  }

  auto syntax = encode_variant_json("{\n  \"header\": [1,,2]\n}");
  ASSERT_FALSE(syntax);
  EXPECT_EQ(describe(syntax.error()), "line 2, column 16: unexpected character ','");
  // A document that is an array, not an object, is also refused.
  EXPECT_FALSE(encode_variant_json("[]"));
}

TEST(RoundTrip, AVariantTheValidatorRefusesAtTheEndIsEncodedAndRefused) {
  json_value document = dumped(build_variant(rich_variant_plan()).bytes);
  // Index 9 when there are only 4 strings. The JSON encodes, but the validator refuses the result.
  set_number(document, "script.script_traits[0].name_index", 9);
  auto encoded = encode_variant(document);
  ASSERT_TRUE(encoded) << describe(encoded.error());
  ASSERT_TRUE(encoded->refusal);
  EXPECT_EQ(describe(*encoded->refusal), "script traits name string 9 of 4");
  // The bytes are still produced alongside the refusal.
  EXPECT_FALSE(encoded->bytes.empty());
}

}  // namespace
}  // namespace quellix::testing
