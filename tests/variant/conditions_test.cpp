/*
 * Runs read_condition over bit sequences written by the test helpers. Each case checks either how
 * many bits an accepted condition consumes or the exact error text it gives. A case may start with
 * zero lead bits so that the end of the data falls where the case needs it, and reported positions
 * include those lead bits. The second test checks that the header values and operands come back as
 * written.
 */
#include <gtest/gtest.h>

#include "tests/variant/test_support.h"
#include "variant/conditions.h"

namespace quellix::testing {
namespace {

TEST(Conditions, TypesOperandsAndRefusals) {
  // A variable operand of tag 3 holding a team operand: 3 tag bits plus the team operand's 8, so
  // 11 bits in all.
  auto team_variable = [](bit_writer& w) {
    w.put(3, 3);
    put_team_operand(w, 4, 1);
  };
  // Accepted lengths start with a 25-bit header. Type 1 is 25 + 11 + 11 + 3 = 50, and type 5 is 25
  // plus a 3-bit timer tag = 28. In "flag at the end", 3 lead bits plus the 5-bit type fill one
  // byte, so the flag at bit 8 is past the data.
  const record_case cases[] = {
      {"type 1", [&](bit_writer& w) { put_condition_header(w, 1); team_variable(w); team_variable(w); w.put(1, 3); },
       "ok 50"},
      {"type 1 comparison 5", [&](bit_writer& w) { put_condition_header(w, 1); team_variable(w); team_variable(w); w.put(5, 3); },
       "ok 50"},
      {"type 1 comparison 6", [&](bit_writer& w) { put_condition_header(w, 1); team_variable(w); team_variable(w); w.put(6, 3); },
       "comparison 6"},
      {"type 1 bad variable", [](bit_writer& w) { put_condition_header(w, 1); w.put(5, 3); }, "variable operand kind 5"},
      {"type 2", [](bit_writer& w) { put_condition_header(w, 2); put_object_operand(w, 0); put_object_operand(w, 2, 1, 1); },
       "ok 43"},
      {"type 3", [](bit_writer& w) { put_condition_header(w, 3); put_player_operand(w, 0, 3); w.put(9, 5); }, "ok 37"},
      {"type 5", [](bit_writer& w) { put_condition_header(w, 5); put_timer_operand(w, 4); }, "ok 28"},
      {"type 5 timer 0", [](bit_writer& w) { put_condition_header(w, 5); put_timer_operand(w, 0); }, "timer operand kind 0"},
      {"type 0", [](bit_writer& w) { put_condition_header(w, 0); }, "condition type 0"},
      {"type 4", [](bit_writer& w) { put_condition_header(w, 4); }, "condition type 4"},
      {"type 9", [](bit_writer& w) { put_condition_header(w, 9); }, "condition type 9"},
      {"type 31", [](bit_writer& w) { put_condition_header(w, 31); }, "condition type 31"},
      // 20 bits of a type-9 header within 24 bits of data: the type waits for the header.
      {"type 9 short", [](bit_writer& w) { w.put(9, 5); w.put(0, 1); w.put(0, 9); w.put(0, 5); }, out_of_data(19, 10), 4},
      {"flag at the end", [](bit_writer& w) { w.put(9, 5); }, out_of_data(8, 1), 3},
  };
  for (const record_case& c : cases) {
    bit_writer w;
    // The lead zero bits shift the condition within the buffer. The out_of_data positions in the
    // cases count these bits.
    if (c.lead) w.put(0, c.lead);
    c.write(w);
    EXPECT_EQ(outcome(w, c.lead, read_condition<bit_reader>), c.expected) << c.name;
  }
}

TEST(Conditions, HeaderFieldsAreHeldAsRead) {
  bit_writer w;
  // 511 and 1023 are the largest values of the 9-bit and 10-bit header fields, so any truncation
  // would show.
  put_condition_header(w, 3, true, 511, 1023);
  put_player_operand(w, 0, 17);
  w.put(30, 5);
  bit_reader r(w.bytes().data(), w.bytes().size());
  auto c = read_condition(r);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->type, 3);
  EXPECT_TRUE(c->header_flag);
  EXPECT_EQ(c->header_value_9, 511);
  EXPECT_EQ(c->header_value_10, 1023);
  EXPECT_EQ(std::get<player_condition>(c->operands), (player_condition{player_operand{0, 17}, 30}));
}

}  // namespace
}  // namespace quellix::testing
