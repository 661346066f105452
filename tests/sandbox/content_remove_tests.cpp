// Scenario removal in the stand-in game: what an add made is taken back (the row through the
// engine's own lookup, the campaign's handles, the frontend's items as before), a shipped row
// and every refusal leave engine memory as it was; and a place that inserts or refuses to pad.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "exports/handler_table.h"
#include "host/module.h"
#include "sandbox/engine/content.h"
#include "sandbox/engine/entry_points.h"
#include "sandbox/engine/memory.h"
#include "tests/sandbox/sandbox_test.h"

extern "C" int quellix_scenario_add(void*);
extern "C" int quellix_scenario_place(void*);
extern "C" int quellix_scenario_remove(void*);

namespace quellix {
namespace {

enum class via { file, memory };

std::string call(int (*handler)(void*), const char* topic, const std::string& request, via mode) {
  const std::string request_name = std::string(topic) + "_request.txt", reply_name = std::string(topic) + "_reply.txt";
  if (mode == via::memory) {
    const std::string name = std::strcmp(topic, "scenario") == 0 ? "quellix_scenario_add" : std::string("quellix_scenario_") + topic;
    return run_handler(*find_handler(name), request);
  }
  remove_file(beside_exe(reply_name.c_str()));
  write_file(beside_exe(request_name.c_str()), request);
  handler(nullptr);
  return read_file(beside_exe(reply_name.c_str()));
}

std::string hex(const void* address) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

std::string addresses() { return hex(sandbox_levels_table()) + " " + hex(sandbox_campaign_object()) + " "; }
std::string log_text() { return read_text_file(beside_exe("map_registry.log")); }

long stray_blocks() {
  return static_cast<long>(sandbox_alloc_live()) - static_cast<long>(sandbox_content_blocks().size());
}

// What a player and the game see of the content: the campaign, each row the engine reaches (its
// bytes), the frontend's items.
struct seen_content {
  std::vector<std::wstring> campaign = sandbox_campaign_codes();
  std::string rows;
  std::string items;
  seen_content() {
    for (const auto& code : sandbox_sample_codes()) {
      const unsigned char* row = sandbox_row(code);
      rows += row ? std::string(reinterpret_cast<const char*>(row), 176) : "-";
    }
    for (const auto& code : sandbox_sample_codes()) {
      const unsigned char* row = sandbox_row(code);
      const unsigned char* item = row ? sandbox_frontend_item(row + 64) : nullptr;
      items += item ? std::string(reinterpret_cast<const char*>(item), 332) : "-";
    }
    items += std::to_string(sandbox_frontend_item_count());
  }
  bool operator==(const seen_content& o) const { return campaign == o.campaign && rows == o.rows && items == o.items; }
};

struct ScenarioRemove : testing::TestWithParam<std::tuple<via, const char*>> {
  std::size_t log_size = 0;
  static via way() { return std::get<0>(GetParam()); }
  void SetUp() override {
    ensure_started();
    sandbox_alloc_mode(std::get<1>(GetParam()));
    sandbox_content_reset();
    log_size = log_text().size();
  }
  void TearDown() override {
    sandbox_alloc_mode("quarantine");
    sandbox_content_reset();
    for (const char* f : {"scenario_request.txt", "scenario_reply.txt", "place_request.txt", "place_reply.txt",
                          "remove_request.txt", "remove_reply.txt"}) {
      remove_file(beside_exe(f));
    }
  }
  std::string add(const std::string& rest) { return call(quellix_scenario_add, "scenario", addresses() + rest, way()); }
  std::string place(const std::string& rest) {
    return call(quellix_scenario_place, "place", hex(sandbox_campaign_object()) + " " + rest, way());
  }
  std::string remove(const std::string& rest) { return call(quellix_scenario_remove, "remove", addresses() + rest, way()); }
  std::string new_log() const { return log_text().substr(log_size); }
};

// Added, placed (by an insert, by a swap, past the end), then removed: the rows the engine
// reaches and the frontend's items are as before, the campaign too but for what the places did
// to other maps (a swap moved one, a padding added B40s), the row map holds, no block is left.
TEST_P(ScenarioRemove, WhatAnAddMadeIsTakenBackWhole) {
  using codes = std::vector<std::wstring>;
  const codes samples = sandbox_sample_codes();
  codes swapped = samples;
  swapped.erase(swapped.begin() + 2);
  swapped.push_back(L"A50");
  codes padded = samples;
  padded.insert(padded.end(), 3, L"B40");
  const struct {
    const char* what;
    std::vector<std::string> places;
    codes campaign;
  } cases[] = {
      {"not placed", {}, samples},
      {"inserted at 0 and 3", {"Q1 0 insert", "Q2 3 insert"}, samples},
      {"swapped to 2", {"Q1 2"}, swapped},
      {"inserted, the other padded past the end", {"Q1 3 insert", "Q2 14"}, padded},
  };
  for (const auto& c : cases) {
    sandbox_content_reset();
    const seen_content before;
    const long stray = stray_blocks();
    const std::int32_t refs = get<std::int32_t>(get<void*>(sandbox_row(L"B40"), 80), 8);
    ASSERT_EQ(add("Q1 B40"), "ok added") << c.what;
    ASSERT_EQ(add("Q2 A10"), "ok added") << c.what;
    for (const auto& p : c.places) ASSERT_EQ(place(p).substr(0, 3), "ok ") << c.what << " " << p;
    log_size = log_text().size();
    EXPECT_EQ(remove("Q1"), "ok removed") << c.what;
    EXPECT_EQ(remove("Q2"), "ok removed") << c.what;
    EXPECT_EQ(new_log(), "scenario Q1: removed (its row, 1 campaign handle(s), its frontend item)\n"
                         "scenario Q2: removed (its row, 1 campaign handle(s), its frontend item)\n")
        << c.what;
    EXPECT_EQ(sandbox_row(L"Q1"), nullptr) << c.what;
    EXPECT_EQ(sandbox_row_map_problems(), "") << c.what;
    seen_content after;
    EXPECT_EQ(after.campaign, c.campaign) << c.what;
    after.campaign = before.campaign;
    EXPECT_TRUE(after == before) << c.what << ": the rows and the frontend's items";
    EXPECT_EQ(get<std::int32_t>(get<void*>(sandbox_row(L"B40"), 80), 8), refs) << c.what;
    EXPECT_EQ(stray_blocks(), stray) << c.what << ": the rows and their texts are given back";
    EXPECT_EQ(sandbox_alloc_bad_frees(), 0u) << c.what;
    // The same code can be added again: it takes the freed slot.
    EXPECT_EQ(add("Q1 B40"), "ok added") << c.what;
    EXPECT_NE(sandbox_row(L"Q1"), nullptr) << c.what;
    EXPECT_EQ(sandbox_row_map_problems(), "") << c.what;
  }
}

TEST_P(ScenarioRemove, WhatItDidNotAddStaysAndSaysWhy) {
  ASSERT_EQ(add("Q1 B40"), "ok added");
  const std::string table = hex(sandbox_levels_table()), list = hex(sandbox_campaign_object());
  const std::string bad = hex(reinterpret_cast<void*>(sandbox_bad_address("unmapped")));
  const std::string other = hex(reinterpret_cast<void*>(sandbox_wrong_object("other-array")));
  const struct {
    std::string request, reason, log;
  } cases[] = {
      {addresses() + "B40", "B40 is a row the game shipped, not one this module added; it stays", ""},
      {addresses() + "ZZ9", "no ZZ9 row to remove", ""},
      {addresses() + "q1", "not a map code", ""},
      {table + " " + other + " Q1", other + " does not hold a campaign list (its handles do not refer to the levels table)", ""},
      {bad + " " + list + " Q1", bad + " is not writable engine memory", ""},
      {table + " " + list, "a malformed remove_request.txt", "scenario: a malformed remove_request.txt (no code)\n"},
  };
  for (const auto& c : cases) {
    const std::string snapshot = sandbox_content_snapshot();
    log_size = log_text().size();
    EXPECT_EQ(call(quellix_scenario_remove, "remove", c.request, way()), "error " + c.reason) << c.request;
    const std::string code = c.request.substr(c.request.find_last_of(' ') + 1);
    EXPECT_EQ(new_log(), c.log.empty() ? "scenario " + code + ": not removed: " + c.reason + "\n" : c.log) << c.request;
    EXPECT_TRUE(sandbox_content_snapshot() == snapshot) << c.request;
  }
  EXPECT_NE(sandbox_row(L"Q1"), nullptr);
  // A row of the code, but not the one this module added (the game put its own there).
  ASSERT_TRUE(sandbox_remove_row(L"Q1"));
  const std::string snapshot = sandbox_content_snapshot();
  EXPECT_EQ(remove("Q1"), "error the Q1 row is no longer in the levels table");
  EXPECT_TRUE(sandbox_content_snapshot() == snapshot);
}

// The frontend item is taken back only when the add made it; one the game held under the key
// before the add stays. With the frontend down, the removal waits, untouched.
TEST_P(ScenarioRemove, TheFrontendKeepsWhatWasItsOwn) {
  const unsigned char key[16] = {0x3a, 0x5d, 0xd9, 0x23, 0xe2, 0x6c, 0x77, 0xee,  // the key of NEW1
                                 0x57, 0xb7, 0x80, 0xe0, 0x8e, 0x57, 0x89, 0xbc};
  unsigned char value[16];
  std::memset(value, 0x5A, sizeof value);
  sandbox_frontend_place_item(key, value);
  const std::int32_t items = sandbox_frontend_item_count();
  ASSERT_EQ(add("NEW1 B40"), "ok added");
  EXPECT_EQ(remove("NEW1"), "ok removed");
  EXPECT_EQ(sandbox_frontend_item_count(), items);
  EXPECT_NE(sandbox_frontend_item(key), nullptr);

  ASSERT_EQ(add("NEW2 B40"), "ok added");
  sandbox_set_frontend("down");
  const std::string snapshot = sandbox_content_snapshot();
  EXPECT_EQ(remove("NEW2"), "error the frontend levels subsystem is not up");
  EXPECT_TRUE(sandbox_content_snapshot() == snapshot);
  sandbox_set_frontend("up");
  EXPECT_EQ(remove("NEW2"), "ok removed");
  EXPECT_EQ(sandbox_frontend_item_count(), items);
}

// A place that inserts moves the others; one that may not pad refuses past the end, untouched.
TEST_P(ScenarioRemove, APlaceInsertsOrRefusesToPadWhenAsked) {
  using codes = std::vector<std::wstring>;
  const struct {
    const char* request;
    std::string reply;
    codes campaign;  // empty: as before
  } cases[] = {
      {"D40 1 insert", "ok 1", {L"A10", L"D40", L"A30", L"A50", L"B30", L"B40", L"C10", L"C20", L"C40", L"D20"}},
      {"A30 8 insert", "ok 8", {L"A10", L"A50", L"B30", L"B40", L"C10", L"C20", L"C40", L"D20", L"A30", L"D40"}},
      {"A30 12 insert", "ok 12",
       {L"A10", L"A50", L"B30", L"B40", L"C10", L"C20", L"C40", L"D20", L"D40", L"B40", L"B40", L"B40", L"A30"}},
      {"A30 12 swap", "error swap is no option of a place (insert, no-padding)", {}},
      {"A30 10 no-padding", "error index 10 is past the end of the campaign list (10 maps) and no-padding was asked", {}},
      {"A30 10 insert no-padding", "error index 10 is past the end of the campaign list (10 maps) and no-padding was asked", {}},
      {"A30 9 no-padding", "ok 9", {L"A10", L"D40", L"A50", L"B30", L"B40", L"C10", L"C20", L"C40", L"D20", L"A30"}},
  };
  for (const auto& c : cases) {
    sandbox_content_reset();
    const codes before = sandbox_campaign_codes();
    const std::string snapshot = sandbox_content_snapshot();
    EXPECT_EQ(place(c.request), c.reply) << c.request;
    if (c.campaign.empty()) {
      EXPECT_TRUE(sandbox_content_snapshot() == snapshot) << c.request;
    } else {
      EXPECT_EQ(sandbox_campaign_codes(), c.campaign) << c.request;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, ScenarioRemove,
                         testing::Combine(testing::Values(via::file, via::memory),
                                          testing::Values("quarantine", "reuse")),
                         [](const testing::TestParamInfo<std::tuple<via, const char*>>& info) {
                           return std::string(std::get<0>(info.param) == via::file ? "FromFile" : "FromMemory") +
                                  (std::string(std::get<1>(info.param)) == "reuse" ? "Reusing" : "");
                         });

}  // namespace
}  // namespace quellix
