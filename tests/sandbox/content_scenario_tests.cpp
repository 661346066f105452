// Scenario add in the stand-in game: the clone, its row map slot, its handle and its frontend
// item; every refusal and failure, with the engine state compared before and after.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <tuple>

#include "sandbox/engine/content.h"
#include "sandbox/engine/entry_points.h"
#include "sandbox/engine/memory.h"
#include "exports/handler_table.h"
#include "host/module.h"
#include "tests/sandbox/sandbox_test.h"

extern "C" int quellix_scenario_add(void*);

namespace quellix {
namespace {

enum class via { file, memory };

std::string call_add(const std::string& request, via mode = via::file) {
  if (mode == via::memory) {
    return run_handler(*find_handler("quellix_scenario_add"), request);
  }
  remove_file(beside_exe("scenario_reply.txt"));
  write_file(beside_exe("scenario_request.txt"), request);
  quellix_scenario_add(nullptr);
  return read_file(beside_exe("scenario_reply.txt"));
}

std::string hex(const void* address) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

std::string addresses() { return hex(sandbox_levels_table()) + " " + hex(sandbox_campaign_object()) + " "; }

std::int32_t refs(const unsigned char* row, std::size_t field) { return get<std::int32_t>(get<void*>(row, field), 8); }

std::string log_text() { return read_text_file(beside_exe("map_registry.log")); }

// Blocks the allocator holds that no content structure reaches: none may appear.
long stray_blocks() {
  return static_cast<long>(sandbox_alloc_live()) - static_cast<long>(sandbox_content_blocks().size());
}

struct engine_state {
  std::string snapshot = sandbox_content_snapshot();
  long stray = stray_blocks();
  std::size_t bad_frees = sandbox_alloc_bad_frees();
  std::size_t log_size = log_text().size();

  void expect_unchanged(const std::string& what) const {
    EXPECT_TRUE(sandbox_content_snapshot() == snapshot) << what << ": engine memory changed";
    expect_no_strays(what);
  }
  void expect_no_strays(const std::string& what) const {
    EXPECT_EQ(stray_blocks(), stray) << what;
    EXPECT_EQ(sandbox_alloc_bad_frees(), bad_frees) << what;
  }
  std::string new_log() const { return log_text().substr(log_size); }
};

// Each test runs through the request file and in memory, with the allocator holding freed blocks
// back and with it handing them out again at once, as the engine's does.
struct ScenarioAdd : testing::TestWithParam<std::tuple<via, const char*>> {
  static via way() { return std::get<0>(GetParam()); }
  void SetUp() override {
    ensure_started();
    sandbox_alloc_mode(std::get<1>(GetParam()));
    sandbox_content_reset();
  }
  void TearDown() override {
    sandbox_alloc_mode("quarantine");
    sandbox_set_name_numbers(true);
    sandbox_content_reset();
    remove_file(beside_exe("scenario_request.txt"));
    remove_file(beside_exe("scenario_reply.txt"));
  }
};

TEST_P(ScenarioAdd, ClonesTheSourceRowUnderTheNewCode) {
  const unsigned char* source = sandbox_row(L"B40");
  unsigned char source_bytes[176];
  std::memcpy(source_bytes, source, 176);
  const std::int32_t items = sandbox_frontend_item_count();
  const engine_state before;

  ASSERT_EQ(call_add(addresses() + "NEW1 B40", way()), "ok added");

  const unsigned char* row = sandbox_row(L"NEW1");  // reached through its bucket
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(sandbox_name_text(get<sandbox_name>(row, 16)), L"/Game/Levels/Halo1/Solo/NEW1/NEW1");
  EXPECT_EQ(sandbox_name_text(get<sandbox_name>(row, 24)), L"NEW1");
  EXPECT_EQ(std::wstring(get<const wchar_t*>(row, 48)), L"NEW1");
  EXPECT_EQ(get<std::int32_t>(row, 56), 5);
  EXPECT_EQ(get<std::int32_t>(row, 60), 5);
  const unsigned char key[16] = {0x3a, 0x5d, 0xd9, 0x23, 0xe2, 0x6c, 0x77, 0xee,
                                 0x57, 0xb7, 0x80, 0xe0, 0x8e, 0x57, 0x89, 0xbc};
  EXPECT_EQ(std::memcmp(row + 64, key, 16), 0);
  for (std::size_t i = 0; i < 176; ++i) {
    const bool zeroed = (i >= 8 && i < 16) || (i >= 32 && i < 48) || (i >= 136 && i < 152);
    const bool own = (i >= 16 && i < 32) || (i >= 48 && i < 80);
    if (zeroed) {
      EXPECT_EQ(row[i], 0) << "byte " << i;
    } else if (!own) {
      EXPECT_EQ(row[i], source_bytes[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(get<void*>(row, 80), get<void*>(source, 80));
  EXPECT_EQ(refs(row, 80), 2);
  EXPECT_EQ(refs(row, 96), 2);
  EXPECT_EQ(std::memcmp(source, source_bytes, 176), 0) << "the source row stays as it was";

  const auto codes = sandbox_campaign_codes();
  ASSERT_EQ(codes.size(), 11u);
  EXPECT_EQ(codes.back(), L"NEW1");
  EXPECT_EQ(sandbox_frontend_item_count(), items + 1);
  const unsigned char* item = sandbox_frontend_item(key);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::memcmp(item + 288, sandbox_frontend_item(source + 64) + 288, 16), 0);

  EXPECT_EQ(before.new_log(), "scenario NEW1: row added (cloned from B40), world /Game/Levels/Halo1/Solo/NEW1/NEW1\n");
  before.expect_no_strays("add");
}

TEST_P(ScenarioAdd, ACodeWithARowIsPresentAndItsHandleAppendedWhenMissing) {
  sandbox_levels_shape shape;
  shape.list = {L"A10", L"A30"};
  sandbox_content_reset(shape);
  for (const char* request : {"A30 NOSUCH", "A10 A10"}) {
    const engine_state before;
    EXPECT_EQ(call_add(addresses() + request, way()), "ok present") << request;
    before.expect_unchanged(request);
    EXPECT_EQ(before.new_log(), "") << request;
  }
  const engine_state before;
  EXPECT_EQ(call_add(addresses() + "B40 B40", way()), "ok present");
  EXPECT_EQ(call_add(addresses() + "C10 NOSUCH", way()), "ok present");
  EXPECT_EQ(sandbox_campaign_codes(), (std::vector<std::wstring>{L"A10", L"A30", L"B40", L"C10"}));
  EXPECT_EQ(before.new_log(), "");
  EXPECT_EQ(refs(sandbox_row(L"B40"), 80), 1);
  before.expect_no_strays("present");
}

TEST_P(ScenarioAdd, RefusedRequestsChangeNothingAndSayWhyInTheLog) {
  const std::string a = addresses();
  const std::string table = hex(sandbox_levels_table()), list = hex(sandbox_campaign_object());
  const std::string malformed = "error a malformed scenario_request.txt";
  const std::string malformed_log = "scenario: a malformed scenario_request.txt (";
  struct {
    std::string request;
    std::string reply;
    std::string log;
  } cases[] = {
      {"", malformed, malformed_log + "no levels table address)"},
      {table, malformed, malformed_log + "no campaign list address)"},
      {a + "NEW1", malformed, malformed_log + "no source code)"},
      {"0 " + list + " NEW1 B40", malformed, malformed_log + "the levels table address is 0)"},
      {table + " 0 NEW1 B40", malformed, malformed_log + "the campaign list address is 0)"},
      {"zz " + list + " NEW1 B40", malformed, malformed_log + "no levels table address)"},
      {a + "new1 B40", "error not a map code", "scenario new1: not a map code"},
      {a + "NE-W B40", "error not a map code", "scenario NE-W: not a map code"},
      {a + "ABCDEFGH B40", "error not a map code", "scenario ABCDEFGH: not a map code"},
      {a + "ABCDEFGB40", malformed, malformed_log + "no source code)"},
      {table + " " + list + "Q2 B40", malformed, malformed_log + "no campaign list address)"},
      {a + "NEW1 ZZZ", "error no ZZZ row to clone", "scenario NEW1: no ZZZ row to clone"},
      // The log and the reply are UTF-8: a stray byte is shown as U+FFFD.
      {a + "NEW1 b40\xff", "error no b40\xEF\xBF\xBD row to clone", "scenario NEW1: no b40\xEF\xBF\xBD row to clone"},
      {a + "NEW1 B40XXXXX", "error no B40XXXXX row to clone", "scenario NEW1: no B40XXXXX row to clone"},
      {a + "NEW1 " + std::string(70, 'S'), "error no " + std::string(60, 'S') + "... row to clone",
       "scenario NEW1: no " + std::string(60, 'S') + "... row to clone"},
  };
  for (auto& c : cases) {
    const engine_state before;
    EXPECT_EQ(call_add(c.request, way()), c.reply) << c.request;
    before.expect_unchanged(c.request);
    EXPECT_EQ(before.new_log(), c.log + "\n") << c.request;
  }
}

TEST_P(ScenarioAdd, AddressesThatAreNotWritableEngineMemoryAreRefusedUntouched) {
  for (const char* kind : {"zero-page", "unmapped", "read-only", "short"}) {
    const std::string bad = hex(reinterpret_cast<void*>(sandbox_bad_address(kind)));
    const std::string table = hex(sandbox_levels_table()), list = hex(sandbox_campaign_object());
    const struct {
      std::string request;
      const char* code;
    } cases[] = {{bad + " " + list + " NEW1 B40", "NEW1"},
                 {table + " " + bad + " NEW1 B40", "NEW1"},
                 {bad + " " + list + " B40 B40", "B40"}};  // checked before a present row is looked for
    for (const auto& c : cases) {
      const engine_state before;
      EXPECT_EQ(call_add(c.request, way()), "error " + bad + " is not writable engine memory") << kind;
      before.expect_unchanged(c.request);
      EXPECT_EQ(before.new_log(), std::string("scenario ") + c.code + ": " + bad + " is not writable engine memory\n")
          << kind;
      EXPECT_TRUE(sandbox_bad_memory_intact()) << kind;
    }
  }
}

// The check reaches the last byte an add touches and no further: a levels table whose bucket
// count runs one byte into the page after (no access) is not memory, and one that ends right at
// the page's end is read (its fields, all 0xAB, hold no object: nothing is followed or written).
TEST_P(ScenarioAdd, TheLevelsTableCheckCoversTheFieldsTheAddTouchesExactly) {
  const std::uintptr_t page_end = sandbox_bad_address("short") + 70;
  const std::string list = hex(sandbox_campaign_object());
  const std::string one_short = hex(reinterpret_cast<void*>(page_end - 123));
  const std::string fits = hex(reinterpret_cast<void*>(page_end - 128));
  const struct {
    std::string request, reply, log;
  } cases[] = {
      {one_short + " " + list + " NEW1 B40", "error " + one_short + " is not writable engine memory",
       "scenario NEW1: " + one_short + " is not writable engine memory\n"},
      {fits + " " + list + " NEW1 B40",
       "error " + fits + " does not hold a levels table (its first field does not point at a table of functions)",
       "scenario NEW1: " + fits + " does not hold a levels table (its first field does not point at a table of functions)\n"},
  };
  for (const auto& c : cases) {
    const engine_state before;
    EXPECT_EQ(call_add(c.request, way()), c.reply) << c.request;
    before.expect_unchanged(c.request);
    EXPECT_EQ(before.new_log(), c.log) << c.request;
    EXPECT_TRUE(sandbox_bad_memory_intact()) << c.request;
  }
}

TEST_P(ScenarioAdd, TheWholeRequestIsReadAndAZeroByteEndsAField) {
  const engine_state before;
  // Fields far past the first few kilobytes.
  EXPECT_EQ(call_add(std::string(6000, ' ') + addresses() + std::string(3000, '\n') + "NEW1 B40", way()),
            "ok added");
  EXPECT_EQ(call_add(addresses() + std::string("ZZ07\0 B40", 9), way()), "ok added");
  EXPECT_NE(sandbox_row(L"ZZ07"), nullptr);
  EXPECT_EQ(before.new_log(),
            "scenario NEW1: row added (cloned from B40), world /Game/Levels/Halo1/Solo/NEW1/NEW1\n"
            "scenario ZZ07: row added (cloned from B40), world /Game/Levels/Halo1/Solo/ZZ07/ZZ07\n");
}

TEST_P(ScenarioAdd, AnItemTheFrontendAlreadyHoldsUnderTheKeyIsKept) {
  const unsigned char key[16] = {0x3a, 0x5d, 0xd9, 0x23, 0xe2, 0x6c, 0x77, 0xee,  // the key of NEW1
                                 0x57, 0xb7, 0x80, 0xe0, 0x8e, 0x57, 0x89, 0xbc};
  unsigned char value[16];
  std::memset(value, 0x5A, sizeof value);
  sandbox_frontend_place_item(key, value);
  const std::int32_t items = sandbox_frontend_item_count();
  EXPECT_EQ(call_add(addresses() + "NEW1 B40", way()), "ok added");
  EXPECT_NE(sandbox_row(L"NEW1"), nullptr);
  EXPECT_EQ(sandbox_frontend_item_count(), items);
  EXPECT_EQ(std::memcmp(sandbox_frontend_item(key) + 288, value, 16), 0) << "the item keeps its own value";
}

// Names that carry a number in their second half, as the engine names "X_1": rows X_1 and X_2
// and a new code X share the first half, so they share a bucket, and only the second half tells
// them apart. A code without an underscore is a name of its own ("A30" is not "A" and 31).
TEST_P(ScenarioAdd, NamesWithASecondHalfFindTheirBucketAndTheirRow) {
  ASSERT_EQ(sandbox_make_name(L"X_1").low, sandbox_make_name(L"X").low);
  ASSERT_EQ(sandbox_make_name(L"X_1").high, 2u);
  ASSERT_EQ(sandbox_make_name(L"A30").high, 0u);
  sandbox_levels_shape shape;
  shape.rows = {L"A10", L"B40", L"X_1", L"X_2", L"X_04"};
  sandbox_content_reset(shape);
  const engine_state before;
  EXPECT_EQ(call_add(addresses() + "X X_2", way()), "ok added");
  const unsigned char* row = sandbox_row(L"X");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(get<void*>(row, 80), get<void*>(sandbox_row(L"X_2"), 80));
  EXPECT_EQ(sandbox_name_text(get<sandbox_name>(row, 24)), L"X");
  EXPECT_EQ(sandbox_campaign_codes().back(), L"X");
  for (const wchar_t* code : {L"X_1", L"X_2", L"X_04"}) EXPECT_NE(sandbox_row(code), row) << code;
  EXPECT_EQ(call_add(addresses() + "X B40", way()), "ok present");
  EXPECT_EQ(call_add(addresses() + "Y X_3", way()), "error no X_3 row to clone");
  before.expect_no_strays("numbered names");
}

// Tables as small and as large as the engine sizes them: one inline bucket below four rows,
// sixteen from four on; each takes an added row that the engine's own lookup finds.
TEST_P(ScenarioAdd, TablesOfOneToSixteenRowsTakeARowTheEngineFinds) {
  for (int rows : {1, 3, 4, 16}) {
    sandbox_levels_shape shape;
    for (int i = 0; i < rows; ++i) shape.rows.push_back(i == 0 ? L"B40" : L"R" + std::to_wstring(10 + i));
    sandbox_content_reset(shape);
    const auto* table = static_cast<const unsigned char*>(sandbox_levels_table());
    EXPECT_EQ(get<std::int32_t>(table, 120), rows < 4 ? 1 : 16) << rows;
    EXPECT_EQ(get<void*>(table, 112) == nullptr, rows < 4) << rows;
    EXPECT_EQ(call_add(addresses() + "NEW1 B40", way()), "ok added") << rows;
    EXPECT_NE(sandbox_row(L"NEW1"), nullptr) << rows;
    for (const auto& code : shape.rows) EXPECT_NE(sandbox_row(code), nullptr) << rows;
  }
}

// Tables as the engine lays them out at the edges of their bit arrays (128 bits inline, full; a
// heap array of whole words, full or not) and with holes (rows the engine removed, their slots on
// the free list): each takes row after row, the free slots first, the bits grown as the engine
// grows them, and every row stays reachable through the engine's own lookup.
TEST_P(ScenarioAdd, RowMapsOfEveryLayoutTakeRowsTheEngineFinds) {
  struct {
    const char* what;
    int rows;
    std::int32_t free_slots;
    std::vector<std::wstring> removed;
    int adds;
  } cases[] = {
      {"128 rows", 128, 0, {}, 40},
      {"129 rows", 129, 0, {}, 40},
      {"160 rows", 160, 0, {}, 40},
      {"10 rows and 3 free slots after them", 10, 3, {}, 6},
      {"rows removed in the middle", 10, 0, {L"A30", L"C10", L"D40"}, 6},
      {"removed rows and free slots", 140, 2, {L"R0050", L"R0130"}, 8},
  };
  for (const auto& c : cases) {
    sandbox_levels_shape shape;
    shape.slot_capacity = c.rows + c.free_slots;
    shape.list_capacity = c.rows;
    for (int i = 0; i < c.rows; ++i) {
      wchar_t code[8];
      std::swprintf(code, 8, L"R%04d", i);
      shape.rows.push_back(i == 0 ? L"B40" : code);
    }
    if (c.rows == 10) shape.rows.clear();  // the sample rows
    shape.free_slots = c.free_slots;
    shape.removed = c.removed;
    sandbox_content_reset(shape);
    ASSERT_EQ(sandbox_row_map_problems(), "") << c.what << ": the fixture";
    const auto* table = static_cast<const unsigned char*>(sandbox_levels_table());
    const std::int32_t slots = get<std::int32_t>(table, 56);
    const std::int32_t holes = get<std::int32_t>(table, 100);
    ASSERT_EQ(holes, c.free_slots + static_cast<std::int32_t>(c.removed.size())) << c.what;
    const engine_state before;
    for (int n = 0; n < c.adds; ++n) {
      const std::string code = "N" + std::to_string(n);
      ASSERT_EQ(call_add(addresses() + code + " B40", way()), "ok added") << c.what << " " << code;
      ASSERT_EQ(sandbox_row_map_problems(), "") << c.what << " after " << code;
      EXPECT_EQ(get<std::int32_t>(table, 56), slots + std::max(0, n + 1 - holes)) << c.what << ": free slots first";
    }
    const std::int32_t bits = get<std::int32_t>(table, 92);
    EXPECT_TRUE(bits == 128 || bits % 32 == 0) << c.what << ": " << bits;
    for (int n = 0; n < c.adds; ++n) {
      EXPECT_NE(sandbox_row(L"N" + std::to_wstring(n)), nullptr) << c.what << " N" << n;
    }
    const std::vector<std::wstring> expected_rows = shape.rows.empty() ? sandbox_sample_codes() : shape.rows;
    for (const auto& code : expected_rows) {
      const bool removed = std::find(c.removed.begin(), c.removed.end(), code) != c.removed.end();
      EXPECT_EQ(sandbox_row(code) == nullptr, removed) << c.what;
    }
    before.expect_no_strays(c.what);
  }
}

// Objects that pass for the levels table or the campaign list by their header and their arrays
// and are not: each refused with what was wrong, in the reply and the log, and nothing written,
// the wrong object included.
TEST_P(ScenarioAdd, WrongButPlausibleObjectsAreRefusedUntouched) {
  const bool reusing = std::string(std::get<1>(GetParam())) == "reuse";
  const std::string not_rows = "its rows are not level rows (their structure's size is not a level row's)";
  const struct {
    const char* kind;
    bool as_table;
    std::string why;
  } cases[] = {
      {"other-table", true, not_rows},
      {"other-array", false, "its handles do not refer to the levels table"},
      {"default-table", true, "it is its class's default object, not one the game uses"},
      {"destroying-table", true, "the game is destroying it"},
      {"default-list", false, "it is its class's default object, not one the game uses"},
      {"destroying-list", false, "the game is destroying it"},
      // The freed table's block: another data table where the allocator reuses it, the
      // allocator's links where it does not.
      {"reused-table", true, reusing ? not_rows : "its first field does not point at a table of functions"},
  };
  for (const auto& c : cases) {
    sandbox_content_reset();
    const std::string wrong = hex(reinterpret_cast<void*>(sandbox_wrong_object(c.kind)));
    const std::string table = c.as_table ? wrong : hex(sandbox_levels_table());
    const std::string list = c.as_table ? hex(sandbox_campaign_object()) : wrong;
    const engine_state before;
    const std::string reason = wrong + " does not hold " + (c.as_table ? "a levels table" : "a campaign list") + " (" + c.why + ")";
    EXPECT_EQ(call_add(table + " " + list + " NEW1 B40", way()), "error " + reason) << c.kind;
    EXPECT_EQ(before.new_log(), "scenario NEW1: " + reason + "\n") << c.kind;
    before.expect_unchanged(c.kind);
    EXPECT_EQ(sandbox_row(L"NEW1"), nullptr) << c.kind;
  }
}

// A free list the engine could not have left (its head a slot in use) is refused, untouched.
TEST_P(ScenarioAdd, AFreeListThatDoesNotHoldGetsNothing) {
  sandbox_levels_shape shape;
  shape.removed = {L"A30"};
  sandbox_content_reset(shape);
  auto* table = static_cast<unsigned char*>(sandbox_levels_table());
  put<std::int32_t>(table, 96, 4);  // B40's slot
  const engine_state before;
  const std::string reason = "the row map's free list does not hold (its first free slot is 4)";
  EXPECT_EQ(call_add(addresses() + "NEW1 B40", way()), "error " + reason);
  before.expect_unchanged("free list");
  EXPECT_EQ(before.new_log(), "scenario NEW1: " + reason + "\n");
}

TEST_P(ScenarioAdd, FullArraysGrowBySixteenAndOtherRowMapShapesWork) {
  struct {
    const char* what;
    sandbox_levels_shape shape;
  } cases[] = {
      {"full slots and list", {10, 128, 0, 16, 10, {}}},
      {"bits behind a pointer", {300, 256, 0, 64, 20, {}}},
      {"one inline bucket", {16, 128, 0, 1, 20, {}}},
  };
  for (auto& c : cases) {
    sandbox_content_reset(c.shape);
    const engine_state before;
    ASSERT_EQ(call_add(addresses() + "NEW1 C20", way()), "ok added") << c.what;
    ASSERT_EQ(call_add(addresses() + "NEW2 C20", way()), "ok added") << c.what;
    EXPECT_NE(sandbox_row(L"NEW1"), nullptr) << c.what;
    EXPECT_NE(sandbox_row(L"NEW2"), nullptr) << c.what;
    EXPECT_EQ(refs(sandbox_row(L"C20"), 96), 3) << c.what;
    const auto* table = static_cast<const unsigned char*>(sandbox_levels_table());
    EXPECT_EQ(get<std::int32_t>(table, 56), 12) << c.what;
    EXPECT_EQ(get<std::int32_t>(table, 88), 12) << c.what;
    EXPECT_EQ(get<std::int32_t>(table, 60), c.shape.slot_capacity == 10 ? 26 : c.shape.slot_capacity) << c.what;
    EXPECT_EQ(get<std::int32_t>(sandbox_campaign_object(), 76),
              c.shape.list_capacity == 10 ? 26 : c.shape.list_capacity) << c.what;
    before.expect_no_strays(c.what);
  }
}

// The frontend is the add's last step: down, it is found before anything changes; refusing,
// the row and the handle written before are taken out again. Either way a retry adds in full.
TEST_P(ScenarioAdd, TheFrontendDownOrRefusingLeavesNothingAndARetryAddsInFull) {
  for (const char* mode : {"down", "refuse"}) {
    sandbox_content_reset();
    sandbox_set_frontend(mode);
    const std::int32_t items = sandbox_frontend_item_count();
    const engine_state before;
    const std::string reason = std::string(mode) == "down" ? "the frontend levels subsystem is not up"
                                                           : "the frontend levels subsystem did not take the row";
    EXPECT_EQ(call_add(addresses() + "NEW1 B40", way()), "error " + reason);
    EXPECT_EQ(before.new_log(), "scenario NEW1: " + reason + "\n");
    before.expect_unchanged(mode);
    EXPECT_EQ(refs(sandbox_row(L"B40"), 80), 1) << mode;
    sandbox_set_frontend("up");
    EXPECT_EQ(call_add(addresses() + "NEW1 B40", way()), "ok added");
    EXPECT_NE(sandbox_row(L"NEW1"), nullptr);
    EXPECT_EQ(sandbox_campaign_codes().back(), L"NEW1");
    EXPECT_EQ(sandbox_frontend_item_count(), items + 1);
  }
}

TEST_P(ScenarioAdd, AnItemWithTheKeyAlreadyThereIsNotAddedTwice) {
  ASSERT_EQ(call_add(addresses() + "NEW1 B40", way()), "ok added");
  const std::int32_t items = sandbox_frontend_item_count();
  // The engine drops the slot (its allocation bit) but keeps the item: a clone of another
  // row under the same code carries the same key and finds it.
  auto* table = static_cast<unsigned char*>(sandbox_levels_table());
  table[64 + 10 / 8] &= static_cast<unsigned char>(~(1u << (10 % 8)));
  ASSERT_EQ(sandbox_row(L"NEW1"), nullptr);
  EXPECT_EQ(call_add(addresses() + "NEW1 A10", way()), "ok added");
  const unsigned char* row = sandbox_row(L"NEW1");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(get<void*>(row, 80), get<void*>(sandbox_row(L"A10"), 80));
  EXPECT_EQ(sandbox_frontend_item_count(), items);
  EXPECT_EQ(sandbox_campaign_codes().size(), 11u);
}

// Every allocation of an add, failing in turn: the engine holds exactly what it held before,
// and the same request once memory is back adds the scenario with its frontend item.
TEST_P(ScenarioAdd, OutOfMemoryAtEachAllocationLeavesNothingAndARetryAddsInFull) {
  struct {
    const char* what;
    sandbox_levels_shape shape;
    int fail_at;
  } cases[] = {
      {"the clone", {}, 1},
      {"the copy of the code", {}, 2},
      {"the grown slot array", {10, 128, 0, 16, 20, {}}, 3},
      {"the grown campaign list", {16, 128, 0, 16, 10, {}}, 3},
      {"the grown campaign list after the grown slots", {10, 128, 0, 16, 10, {}}, 4},
  };
  for (auto& c : cases) {
    sandbox_content_reset(c.shape);
    const std::int32_t items = sandbox_frontend_item_count();
    const engine_state before;
    sandbox_alloc_fail(c.fail_at);
    const std::string reply = call_add(addresses() + "NEW1 B40", way());
    sandbox_alloc_fail(0);
    const std::string reason = "out of memory";
    EXPECT_EQ(reply, "error " + reason) << c.what;
    EXPECT_EQ(before.new_log(), "scenario NEW1: " + reason + "\n") << c.what;
    before.expect_unchanged(c.what);
    EXPECT_EQ(call_add(addresses() + "NEW1 B40", way()), "ok added") << c.what;
    EXPECT_NE(sandbox_row(L"NEW1"), nullptr) << c.what;
    EXPECT_EQ(sandbox_campaign_codes().back(), L"NEW1") << c.what;
    EXPECT_EQ(sandbox_frontend_item_count(), items + 1) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, ScenarioAdd,
                         testing::Combine(testing::Values(via::file, via::memory),
                                          testing::Values("quarantine", "reuse")),
                         [](const testing::TestParamInfo<std::tuple<via, const char*>>& info) {
                           return std::string(std::get<0>(info.param) == via::file ? "FromFile" : "FromMemory") +
                                  (std::string(std::get<1>(info.param)) == "reuse" ? "Reusing" : "");
                         });

}  // namespace
}  // namespace quellix
