/*
 * Checks the trigger decoder against hand-written bit streams. Each case writes fields with the
 * builder's bit_writer, sometimes after zero lead bits, then compares the decode outcome with an
 * expected result or error. Two more tests read two triggers back to back from one reader. They
 * also confirm that counted list readers stop at the first failing element, leaving the reader
 * just past it.
 */
#include <gtest/gtest.h>

#include "tests/variant/test_support.h"
#include "variant/triggers.h"

namespace quellix::testing {
namespace {

TEST(Triggers, TypesLabelsAndEnds) {
  // A plain trigger is 3+3+9+10+10+11 = 46 bits, and a type-5 label adds a flag and four bits,
  // giving 51. Lead sizes make each truncated stream end on a whole byte, so the byte fill adds no
  // bits. For example, "label short" is 6 lead bits plus 3+3+1+3, which ends at bit 16 while the
  // 4-bit label is wanted at bit 13.
  const record_case cases[] = {
      {"type 0", [](bit_writer& w) { put_trigger(w, {0}); }, "ok 46"},
      {"type 1", [](bit_writer& w) { put_trigger(w, {1}); }, "ok 46"},
      {"type 3", [](bit_writer& w) { put_trigger(w, {3}); }, "ok 46"},
      {"type 5 label", [](bit_writer& w) { put_trigger(w, {5, 0, 9}); }, "ok 51"},
      {"type 2", [](bit_writer& w) { put_trigger(w, {2}); }, "trigger type 2"},
      {"type 4", [](bit_writer& w) { put_trigger(w, {4}); }, "trigger type 4"},
      {"type 6", [](bit_writer& w) { put_trigger(w, {6}); }, "trigger type 6"},
      {"type 7", [](bit_writer& w) { put_trigger(w, {7}); }, "trigger type 7"},
      {"type 5 no label", [](bit_writer& w) { put_trigger(w, {5, 0, std::nullopt}); }, "a label loop with no label"},
      // The type waits for the 3-bit value: data ending right after the type is out_of_data.
      {"type 2 then the end", [](bit_writer& w) { w.put(2, 3); }, out_of_data(8, 3), 5},
      {"type 2 with 3 bits", [](bit_writer& w) { w.put(2, 3); w.put(0, 3); }, "trigger type 2", 2},
      {"label short", [](bit_writer& w) { w.put(5, 3); w.put(0, 3); w.put(0, 1); w.put(0, 3); }, out_of_data(13, 4), 6},
      {"flag at the end", [](bit_writer& w) { w.put(5, 3); w.put(0, 3); }, out_of_data(8, 1), 2},
      {"value_11 short", [](bit_writer& w) { w.put(0, 6); w.put(0, 29); w.put(0, 4); }, out_of_data(36, 11), 1},
  };
  for (const record_case& c : cases) {
    bit_writer w;
    // The lead zero bits move the trigger off bit 0, and the expected out_of_data positions
    // include them.
    if (c.lead) w.put(0, c.lead);
    c.write(w);
    EXPECT_EQ(outcome(w, c.lead, read_trigger<bit_reader>), c.expected) << c.name;
  }
}

TEST(Triggers, FieldsAreHeldAsRead) {
  bit_writer w;
  // Each of the 9, 10 and 11-bit fields holds its largest value.
  put_trigger(w, {5, 7, 15, 511, 1023, 1, 2047});
  put_trigger(w, {3, 1, std::nullopt, 1, 2, 3, 4});
  bit_reader r(w.bytes().data(), w.bytes().size());
  EXPECT_EQ(*read_trigger(r), (script_trigger{5, 7, 15, 511, 1023, 1, 2047}));
  // A trigger of a type other than 5 carries no label, and that field reads back as 0.
  EXPECT_EQ(*read_trigger(r), (script_trigger{3, 1, 0, 1, 2, 3, 4}));
}

TEST(Lists, CountedListsHoldExactlyTheirElementsOrTheFirstError) {
  {
    // A count of zero succeeds without reading, even from a reader with no data.
    bit_reader empty(nullptr, 0);
    auto none = read_conditions(empty, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(empty.position(), 0u);
  }
  {
    bit_writer w;
    put_timer_condition(w);
    put_condition_header(w, 4);
    put_timer_condition(w);
    bit_reader r(w.bytes().data(), w.bytes().size());
    // The timer condition is 25 header bits plus a 3-bit operand. The type-4 header is consumed in
    // full before it is rejected, hence 28 + 25.
    auto list = read_conditions(r, 3);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), decode_error::invalid("condition type 4"));
    EXPECT_EQ(r.position(), 28u + 25u);  // the third is not attempted
  }
  {
    bit_writer w;
    put_empty_action(w);
    put_apply_traits_action(w, 3);
    put_action_type(w, 127);
    bit_reader r(w.bytes().data(), w.bytes().size());
    // The empty action (7 bits) and the apply-traits action (18 bits) decode, and then the third
    // action's 7-bit type is rejected.
    auto list = read_actions(r, 3);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), decode_error::invalid("action type 127"));
  }
  {
    bit_writer w;
    for (int i = 0; i < 4; ++i) put_plain_trigger(w);
    bit_reader r(w.bytes().data(), w.bytes().size());
    auto list = read_triggers(r, 4);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 4u);
    // Four 46-bit triggers fill exactly 23 bytes, so one more trigger finds no bits at all.
    EXPECT_EQ(r.position(), 4u * 46u);
    auto more = read_triggers(r, 1);
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().kind, decode_error::error_kind::out_of_data);
  }
}

}  // namespace
}  // namespace quellix::testing
