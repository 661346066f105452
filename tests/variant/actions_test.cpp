/*
 * Tests read_action on bit streams built with the test writers. Each accepted action type must
 * consume exactly its operands, each refused type or value must stop with a named reason, and
 * decoded actions must carry the expected values and variant alternatives. decode writes an
 * optional run of zero lead bits, then the case, and passes the stream, the lead count and the
 * reader to outcome. An expected "ok N" gives the bits read: type 21, which has only its 7 type
 * bits, reads "ok 7".
 */
#include <gtest/gtest.h>

#include "tests/variant/test_support.h"
#include "variant/actions.h"

namespace quellix::testing {
namespace {

// The lead bits move the record off a byte boundary; outcome gets their count so it can skip them.
std::string decode(const record_case& c) {
  bit_writer w;
  if (c.lead) w.put(0, c.lead);
  c.write(w);
  return outcome(w, c.lead, read_action<bit_reader>);
}

// An object operand written with arguments 0 and 1 takes 8 bits, since type 3 with one of them
// reads 7 + 8 = 15.
void object0(bit_writer& w) { put_object_operand(w, 0, 1); }

TEST(Actions, EveryAcceptedTypeConsumesItsOperands) {
  const record_case cases[] = {
      {"1 team", [](bit_writer& w) { put_action_type(w, 1); w.put(0, 2); put_team_operand(w, 4, 1); w.put(1, 4); put_number_operand(w, 0, 5); }, "ok 43"},
      {"1 player", [](bit_writer& w) { put_action_type(w, 1); w.put(1, 2); put_player_operand(w, 0, 1); w.put(4, 4); put_number_operand(w, 0, 5); }, "ok 42"},
      {"2 absent", [](bit_writer& w) { put_action_type(w, 2); put_optional_value(w, false, 0, 11); object0(w); object0(w); put_optional_value(w, false, 0, 4); w.put(0, 3); w.put(0, 24); w.put(0, 8); }, "ok 60"},
      {"2 present", [](bit_writer& w) { put_action_type(w, 2); put_optional_value(w, true, 2047, 11); object0(w); object0(w); put_optional_value(w, true, 3, 4); w.put(0, 3); w.put(0, 24); w.put(0, 8); }, "ok 75"},
      {"3", [](bit_writer& w) { put_action_type(w, 3); object0(w); }, "ok 15"},
      {"4", [](bit_writer& w) { put_action_type(w, 4); object0(w); put_player_set(w, 5); }, "ok 18"},
      {"5 icon none", [](bit_writer& w) { put_action_type(w, 5); object0(w); w.put(0, 5); }, "ok 20"},
      {"5 icon stored 11", [](bit_writer& w) { put_action_type(w, 5); object0(w); w.put(11, 5); }, "ok 20"},
      {"5 icon stored 13", [](bit_writer& w) { put_action_type(w, 5); object0(w); w.put(13, 5); }, "ok 20"},
      {"5 icon stored 31", [](bit_writer& w) { put_action_type(w, 5); object0(w); w.put(31, 5); }, "ok 20"},
      {"9", [](bit_writer& w) { put_action_type(w, 9); w.put(1, 3); put_player_operand(w, 0); w.put(1, 3); put_player_operand(w, 0); w.put(0, 4); }, "ok 31"},
      {"11", [](bit_writer& w) { put_apply_traits_action(w, 15); }, "ok 18"},
      {"12", [](bit_writer& w) { put_action_type(w, 12); object0(w); put_player_set(w, 0); }, "ok 18"},
      {"19", [](bit_writer& w) { put_action_type(w, 19); object0(w); put_player_operand(w, 0); }, "ok 22"},
      {"20", [](bit_writer& w) { put_action_type(w, 20); w.put(0x1FF, 9); }, "ok 16"},
      {"21", [](bit_writer& w) { put_action_type(w, 21); }, "ok 7"},
      {"25", [](bit_writer& w) { put_action_type(w, 25); put_number_operand(w, 16); put_number_operand(w, 4, 1); }, "ok 23"},
      {"29", [](bit_writer& w) { put_action_type(w, 29); put_player_operand(w, 0); put_player_operand(w, 0); }, "ok 21"},
      {"40", [](bit_writer& w) { put_action_type(w, 40); put_player_operand(w, 0); object0(w); }, "ok 22"},
      {"44", [](bit_writer& w) { put_action_type(w, 44); object0(w); w.put(3, 2); }, "ok 17"},
      {"54", [](bit_writer& w) { put_action_type(w, 54); object0(w); put_number_operand(w, 19); }, "ok 21"},
      {"55", [](bit_writer& w) { put_action_type(w, 55); object0(w); put_number_operand(w, 19); }, "ok 21"},
      {"64", [](bit_writer& w) { put_action_type(w, 64); object0(w); w.put(1, 4); put_number_operand(w, 16); }, "ok 25"},
      {"65", [](bit_writer& w) { put_action_type(w, 65); object0(w); w.put(0, 4); put_number_operand(w, 16); }, "ok 25"},
      {"66", [](bit_writer& w) { put_action_type(w, 66); object0(w); object0(w); put_number_operand(w, 16); }, "ok 29"},
      {"75", [](bit_writer& w) { put_action_type(w, 75); w.put(0, 10); w.put(2, 2); w.put(3, 2); }, "ok 21"},
      {"76", [](bit_writer& w) { put_action_type(w, 76); w.put(0, 10); w.put(2, 2); w.put(3, 2); put_number_operand(w, 16); }, "ok 27"},
      {"96", [](bit_writer& w) { put_action_type(w, 96); object0(w); object0(w); put_optional_value(w, true, 11, 4); }, "ok 28"},
  };
  // Counts follow from the writers: type 5 reads 7 + 8 + 5 = 20 whatever its 5-bit icon, and type
  // 2 with both optionals present reads 15 bits more than with both absent (60 against 75),
  // exactly the 11-bit and 4-bit values.
  for (const record_case& c : cases) EXPECT_EQ(decode(c), c.expected) << c.name;
}

TEST(Actions, RefusalsAndWhereTheyStop) {
  const record_case cases[] = {
      {"type 0", [](bit_writer& w) { put_action_type(w, 0); }, "action type 0"},
      {"type 127", [](bit_writer& w) { put_action_type(w, 127); w.put(0xFFFF, 16); }, "action type 127"},
      {"type 6", [](bit_writer& w) { put_action_type(w, 6); }, "action type 6"},
      {"type 97", [](bit_writer& w) { put_action_type(w, 97); }, "action type 97"},
      {"score target 2", [](bit_writer& w) { put_action_type(w, 1); w.put(2, 2); }, "score target 2"},
      {"score target 3", [](bit_writer& w) { put_action_type(w, 1); w.put(3, 2); }, "score target 3"},
      {"1 operator 2", [](bit_writer& w) { put_action_type(w, 1); w.put(1, 2); put_player_operand(w, 0); w.put(2, 4); }, "operator 2"},
      {"9 operator 5", [](bit_writer& w) { put_action_type(w, 9); w.put(1, 3); put_player_operand(w, 0); w.put(1, 3); put_player_operand(w, 0); w.put(5, 4); }, "operator 5"},
      {"64 operator 15", [](bit_writer& w) { put_action_type(w, 64); object0(w); w.put(15, 4); }, "operator 15"},
      {"65 operator 3", [](bit_writer& w) { put_action_type(w, 65); object0(w); w.put(3, 4); }, "operator 3"},
      {"5 icon stored 12", [](bit_writer& w) { put_action_type(w, 5); object0(w); w.put(12, 5); }, "territory waypoint icon"},
      {"96 no label", [](bit_writer& w) { put_action_type(w, 96); object0(w); object0(w); w.put(1, 1); }, "a random object with no label"},
      {"4 bad player set", [](bit_writer& w) { put_action_type(w, 4); object0(w); put_player_set(w, 7); }, "player set 7"},
      {"75 bad nested", [](bit_writer& w) { put_action_type(w, 75); w.put(0, 10); w.put(0, 2); w.put(2, 3); }, "team operand kind 2"},
      // Ends of data: 1 lead bit + 7 type bits, then the 9-bit pair of type 20 with 8 bits left.
      {"20 with 8 bits", [](bit_writer& w) { put_action_type(w, 20); w.put(0, 8); }, out_of_data(8, 9), 1},
      {"type short", [](bit_writer& w) { w.put(0, 6); }, out_of_data(2, 7), 2},
      {"96 label short", [](bit_writer& w) { put_action_type(w, 96); object0(w); object0(w); w.put(0, 1); w.put(0, 3); }, out_of_data(29, 4), 5},
  };
  // Refusals name what stopped the read. Types 0, 6, 97 and 127 stop at the type, and a score
  // target of 2 or 3 stops after its 2 bits. Stored icon 12 is refused while 11 and 13 pass. For
  // out_of_data(position, width), the position counts the lead bits: in "96 label short", 5 lead
  // bits, 23 record bits and one flag bit put the 4-bit read at 29 with only 3 bits left.
  for (const record_case& c : cases) EXPECT_EQ(decode(c), c.expected) << c.name;
}

TEST(Actions, ValuesAndDistinctAlternatives) {
  bit_writer w;
  put_action_type(w, 54);
  object0(w);
  put_number_operand(w, 19);
  put_action_type(w, 55);
  object0(w);
  put_number_operand(w, 19);
  put_action_type(w, 75);
  w.put(0, 10);
  w.put(2, 2);
  w.put(3, 2);
  put_action_type(w, 76);
  w.put(1, 10);
  w.put(2, 2);
  w.put(2, 2);
  put_number_operand(w, 16);
  put_action_type(w, 76);
  w.put(1023, 10);
  w.put(2, 2);
  w.put(2, 2);
  put_number_operand(w, 16);
  put_action_type(w, 2);
  put_optional_value(w, false, 0, 11);
  object0(w);
  object0(w);
  put_optional_value(w, false, 0, 4);
  w.put(5, 3);
  w.put(1, 8);
  w.put(2, 8);
  w.put(3, 8);
  w.put(255, 8);
  put_action_type(w, 20);
  w.put(0x1AB, 9);
  // Six actions are written back to back, and each read_action must leave the reader exactly at
  // the start of the next.
  bit_reader r(w.bytes().data(), w.bytes().size());

  auto a54 = read_action(r);
  auto a55 = read_action(r);
  ASSERT_TRUE(a54 && a55);
  EXPECT_TRUE(std::holds_alternative<object_number_action<54>>(a54->operands));
  EXPECT_TRUE(std::holds_alternative<object_number_action<55>>(a55->operands));
  // Types 54 and 55 read the same operands but land in distinct alternatives, so actions with
  // equal operands still compare unequal.
  EXPECT_NE(*a54, *a55);

  auto a75 = read_action(r);
  ASSERT_TRUE(a75);
  const auto& pair75 = std::get<team_or_player_pair_action>(a75->operands);
  EXPECT_EQ(pair75.value, 0);
  EXPECT_EQ(pair75.first.tag, 2);
  EXPECT_EQ(pair75.second.tag, 3);
  // Type 75 carries no number operand, while 76 adds one after the same fields.
  EXPECT_FALSE(pair75.number.has_value());
  auto a76 = read_action(r);
  ASSERT_TRUE(a76);
  EXPECT_EQ(std::get<team_or_player_pair_action>(a76->operands).value, 0);  // stored 1
  EXPECT_TRUE(std::get<team_or_player_pair_action>(a76->operands).number.has_value());
  auto a76_max = read_action(r);
  ASSERT_TRUE(a76_max);
  // The 10-bit field stored as 0 or 1 reads 0, and stored as 1023 it reads 1022.
  EXPECT_EQ(std::get<team_or_player_pair_action>(a76_max->operands).value, 1022);

  auto a2 = read_action(r);
  ASSERT_TRUE(a2);
  const auto& create = std::get<create_object_action>(a2->operands);
  // After the two absent optionals and two objects come a 3-bit value, three 8-bit values and the
  // 8-bit index.
  EXPECT_EQ(create.value_3, 5);
  EXPECT_EQ(create.values_8, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(create.index, 254);  // the 8-bit index-or-none does not fit a signed byte

  auto a20 = read_action(r);
  ASSERT_TRUE(a20);
  // The 9-bit field 0x1AB splits into a set flag from its top bit and 0xAB from its low eight
  // bits.
  EXPECT_EQ(std::get<flag_value_action>(a20->operands), (flag_value_action{true, 0xAB}));
}

}  // namespace
}  // namespace quellix::testing
