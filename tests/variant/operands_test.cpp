/*
 * Drives each operand reader over bits written by the test helpers and compares either the bits it
 * consumed or its error text. A tag comes first and decides which fields follow. An unknown tag is
 * refused right after the tag is read, with no further bits needed. Nested readers pass an inner
 * refusal through unchanged. The other tests check the decoded values, where some indices are
 * stored plus one, and the value sets accepted by the comparison and operator checks.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/variant/test_support.h"
#include "variant/operands.h"

namespace quellix::testing {
namespace {

// One decoder run: what is written (after `lead` bits that place the end of the data), and
// the outcome as "ok N" or the error text.
struct operand_case {
  const char* name;
  // One of the run wrappers below: empty on success, otherwise the error text.
  std::function<std::string(bit_reader&)> decode;
  // Bits written after the lead.
  writes write;
  // "ok N", where N is the number of bits consumed after the lead, or the error text exactly as
  // describe gives it.
  std::string expected;
  // Zero bits written and then skipped before the operand, which moves the end of the byte-rounded
  // buffer to where a case needs it.
  uint32_t lead = 0;
};

// Adapts a reader whose result tests as bool and has error() into the case's string form, dropping
// the decoded value.
template <class F>
std::function<std::string(bit_reader&)> run(F read) {
  return [read](bit_reader& r) {
    auto result = read(r);
    return result ? std::string() : describe(result.error());
  };
}

// Writes the lead and the case, skips the lead, decodes, and reports consumed bits counted from
// the end of the lead. With lead 2 and a 7-bit player operand, position 9 gives "ok 7".
std::string decode_case(const operand_case& c) {
  bit_writer w;
  if (c.lead > 0) w.put(0, c.lead);
  c.write(w);
  bit_reader reader(w.bytes().data(), w.bytes().size());
  // The lead always fits, because the writer has just written it.
  if (c.lead > 0) (void)reader.read_bits(c.lead);
  std::string error = c.decode(reader);
  return error.empty() ? "ok " + std::to_string(reader.position() - c.lead) : error;
}

const auto number = run(read_number_operand<bit_reader>);
const auto object = run(read_object_operand<bit_reader>);
const auto player = run(read_player_operand<bit_reader>);
const auto team = run(read_team_operand<bit_reader>);
const auto timer = run(read_timer_operand<bit_reader>);
const auto players = run(read_player_set<bit_reader>);
const auto variable = run(read_variable_operand<bit_reader>);
const auto team_or_player = run(read_team_or_player_operand<bit_reader>);
// read_optional_value takes the value width, bound here to 4 bits.
const auto optional4 = run([](bit_reader& r) { return read_optional_value(r, 4); });

TEST(Operands, TagsDecideTheFieldsAndRefusalsComeRightAfterTheTag) {
  // The bit counts give each tag's layout. Number tag 0 is 6 tag bits plus 16, tags 16 and 19 are
  // the tag alone, and object tags 1 and 2 carry 2 bits more than tags 0 and 4. A variable operand
  // puts a 3-bit tag before the inner operand, for example 3 + 22 = 25 for a number.
  const operand_case cases[] = {
      {"number 0", number, [](bit_writer& w) { put_number_operand(w, 0, 0xBEEF); }, "ok 22"},
      {"number 1", number, [](bit_writer& w) { put_number_operand(w, 1, 22, 5); }, "ok 14"},
      {"number 2", number, [](bit_writer& w) { put_number_operand(w, 2, 22, 5); }, "ok 14"},
      {"number 4", number, [](bit_writer& w) { put_number_operand(w, 4, 9); }, "ok 10"},
      {"number 6", number, [](bit_writer& w) { put_number_operand(w, 6, 9); }, "ok 11"},
      {"number 7", number, [](bit_writer& w) { put_number_operand(w, 7, 0); }, "ok 11"},
      {"number 8", number, [](bit_writer& w) { put_number_operand(w, 8, 22); }, "ok 11"},
      {"number 16", number, [](bit_writer& w) { put_number_operand(w, 16); }, "ok 6"},
      {"number 19", number, [](bit_writer& w) { put_number_operand(w, 19); }, "ok 6"},
      {"number 3", number, [](bit_writer& w) { w.put(3, 6); }, "number operand kind 3"},
      {"number 5", number, [](bit_writer& w) { w.put(5, 6); }, "number operand kind 5"},
      {"number 17", number, [](bit_writer& w) { w.put(17, 6); }, "number operand kind 17"},
      {"number 63", number, [](bit_writer& w) { w.put(63, 6); }, "number operand kind 63"},
      {"number 0 short", number, [](bit_writer& w) { w.put(0, 6); w.put(0, 10); }, out_of_data(6, 16)},
      {"object 0", object, [](bit_writer& w) { put_object_operand(w, 0, 3); }, "ok 8"},
      {"object 1", object, [](bit_writer& w) { put_object_operand(w, 1, 3, 2); }, "ok 10"},
      {"object 2", object, [](bit_writer& w) { put_object_operand(w, 2, 3, 2); }, "ok 10"},
      {"object 4", object, [](bit_writer& w) { put_object_operand(w, 4, 3); }, "ok 8"},
      {"object 3", object, [](bit_writer& w) { w.put(3, 3); }, "object operand kind 3"},
      {"object 7", object, [](bit_writer& w) { w.put(7, 3); }, "object operand kind 7"},
      {"player 0", player, [](bit_writer& w) { put_player_operand(w, 0, 31); }, "ok 7"},
      // The refusal needs no bits after the tag; 6 lead bits put the end right after it.
      {"player 1 at the end", player, [](bit_writer& w) { w.put(1, 2); }, "player operand kind 1", 6},
      {"player 0 short", player, [](bit_writer& w) { w.put(0, 2); w.put(0, 4); }, out_of_data(4, 5), 2},
      {"team 0", team, [](bit_writer& w) { put_team_operand(w, 0, 0); }, "ok 8"},
      {"team 4", team, [](bit_writer& w) { put_team_operand(w, 4, 0); }, "ok 8"},
      {"team 5", team, [](bit_writer& w) { put_team_operand(w, 5, 7); }, "ok 8"},
      {"team 6", team, [](bit_writer& w) { w.put(6, 3); }, "team operand kind 6"},
      {"team 1", team, [](bit_writer& w) { w.put(1, 3); }, "team operand kind 1"},
      {"timer 4", timer, [](bit_writer& w) { put_timer_operand(w, 4); }, "ok 3"},
      {"timer 0", timer, [](bit_writer& w) { put_timer_operand(w, 0); }, "timer operand kind 0"},
      {"player set 5", players, [](bit_writer& w) { put_player_set(w, 5); }, "ok 3"},
      {"player set 0", players, [](bit_writer& w) { put_player_set(w, 0); }, "ok 3"},
      {"player set 4", players, [](bit_writer& w) { put_player_set(w, 4); }, "player set 4"},
      {"player set 6", players, [](bit_writer& w) { put_player_set(w, 6); }, "player set 6"},
      {"variable team", variable, [](bit_writer& w) { w.put(3, 3); put_team_operand(w, 0, 0); }, "ok 11"},
      {"variable number", variable, [](bit_writer& w) { w.put(0, 3); put_number_operand(w, 0, 1); }, "ok 25"},
      {"variable player", variable, [](bit_writer& w) { w.put(1, 3); put_player_operand(w, 0, 1); }, "ok 10"},
      {"variable object", variable, [](bit_writer& w) { w.put(2, 3); put_object_operand(w, 1, 1, 1); }, "ok 13"},
      {"variable 4", variable, [](bit_writer& w) { w.put(4, 3); }, "variable operand kind 4"},
      {"variable nested refusal", variable, [](bit_writer& w) { w.put(0, 3); w.put(3, 6); },
       "number operand kind 3"},
      {"team or player 0", team_or_player, [](bit_writer& w) { w.put(0, 2); put_team_operand(w, 4, 1); }, "ok 10"},
      {"team or player 1", team_or_player, [](bit_writer& w) { w.put(1, 2); put_player_operand(w, 0, 1); }, "ok 9"},
      {"team or player 2", team_or_player, [](bit_writer& w) { w.put(2, 2); }, "ok 2"},
      {"team or player 3", team_or_player, [](bit_writer& w) { w.put(3, 2); }, "ok 2"},
      {"team or player bad player", team_or_player, [](bit_writer& w) { w.put(1, 2); w.put(2, 2); },
       "player operand kind 2"},
      {"optional absent", optional4, [](bit_writer& w) { put_optional_value(w, false, 0, 4); }, "ok 1"},
      {"optional present", optional4, [](bit_writer& w) { put_optional_value(w, true, 10, 4); }, "ok 5"},
      {"optional short", optional4, [](bit_writer& w) { w.put(0, 1); w.put(0, 3); }, out_of_data(5, 4), 4},
      {"optional at the end", optional4, [](bit_writer&) {}, out_of_data(8, 1), 8},
  };
  // The short cases show that error positions count the lead. In "optional short", 4 lead bits, a
  // 0 flag and 3 bits fill one byte, so the 4-bit value at bit 5 runs out.
  for (const operand_case& c : cases) EXPECT_EQ(decode_case(c), c.expected) << c.name;
}

TEST(Operands, ValuesAreHeldAsReadAndIndicesAsStoredMinusOne) {
  bit_writer w;
  // Number kind 7 stored as 0 reads as index -1, and stored as 22 reads as 21. Kind 8 keeps 22 as
  // written.
  put_number_operand(w, 7, 0);
  put_number_operand(w, 7, 22);
  put_number_operand(w, 8, 22);
  put_number_operand(w, 1, 22, 5);
  // Team kind 0 holds an index stored plus one (0 becomes -1); kind 4 holds its value as written.
  put_team_operand(w, 0, 0);
  put_team_operand(w, 4, 0);
  // Variable tag 3, with a team operand inside.
  w.put(3, 3);
  put_team_operand(w, 0, 0);
  // Team-or-player tag 3 has no operand, so it holds std::monostate.
  w.put(3, 2);
  put_optional_value(w, true, 10, 4);
  bit_reader r(w.bytes().data(), w.bytes().size());

  EXPECT_EQ(*read_number_operand(r), (number_operand{7, -1, 0}));
  EXPECT_EQ(*read_number_operand(r), (number_operand{7, 21, 0}));
  EXPECT_EQ(*read_number_operand(r), (number_operand{8, 22, 0}));
  EXPECT_EQ(*read_number_operand(r), (number_operand{1, 22, 5}));
  EXPECT_EQ(*read_team_operand(r), (team_operand{0, -1}));
  EXPECT_EQ(*read_team_operand(r), (team_operand{4, 0}));
  auto var = read_variable_operand(r);
  ASSERT_TRUE(var);
  EXPECT_EQ(var->tag, 3);
  EXPECT_EQ(std::get<team_operand>(var->operand), (team_operand{0, -1}));
  auto tp = read_team_or_player_operand(r);
  ASSERT_TRUE(tp);
  EXPECT_EQ(tp->tag, 3);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(tp->operand));
  EXPECT_EQ(*read_optional_value(r, 4), (optional_field{true, 10}));
}

TEST(Operands, ComparisonAndOperatorChecks) {
  // The reader has no data; the checks take it, but the results here depend only on the value.
  const bit_reader reader(nullptr, 0);
  for (uint64_t v = 0; v < 8; ++v) {
    auto comparison = check_comparison(reader, v);
    // Comparisons 0 to 5 are accepted; 6 and 7 are refused with the value in the message.
    if (v <= 5) {
      EXPECT_TRUE(comparison) << v;
    } else {
      EXPECT_EQ(comparison.error().message, "comparison " + std::to_string(v));
    }
  }
  for (uint64_t v = 0; v < 16; ++v) {
    auto op = check_operator(reader, v);
    // Only operators 0, 1 and 4 are accepted, and they are returned as given.
    if (v == 0 || v == 1 || v == 4) {
      EXPECT_EQ(*op, v);
    } else {
      EXPECT_EQ(op.error().message, "operator " + std::to_string(v));
    }
  }
}

}  // namespace
}  // namespace quellix::testing
