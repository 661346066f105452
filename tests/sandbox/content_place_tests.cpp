// Scenario place in the stand-in game: answering the index, swaps, padding with "B40" handles,
// the limit, and failures that leave the campaign list as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "sandbox/engine/content.h"
#include "sandbox/engine/entry_points.h"
#include "exports/handler_table.h"
#include "host/module.h"
#include "tests/sandbox/sandbox_test.h"

// Called directly in file mode; memory mode goes through the handler table instead.
extern "C" int quellix_scenario_place(void*);

namespace quellix {
namespace {

enum class via { file, memory };

// The old reply is removed before the call, so a reply left over from an earlier call cannot pass
// as this one's.
std::string call_place(const std::string& request, via mode) {
  if (mode == via::memory) {
    return run_handler(*find_handler("quellix_scenario_place"), request);
  }
  remove_file(beside_exe("place_reply.txt"));
  write_file(beside_exe("place_request.txt"), request);
  quellix_scenario_place(nullptr);
  return read_file(beside_exe("place_reply.txt"));
}

// Gives the campaign object's address as lower-case hex with no prefix and one trailing space, the
// prefix of every valid request, e.g. "1a2b40 ". The 24-byte buffer holds sixteen digits, the
// space and the terminator.
std::string list() {
  char text[24];
  std::snprintf(text, sizeof text, "%llx ",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(sandbox_campaign_object())));
  return text;
}

// Reads the 32-bit value 76 bytes into the campaign object; the tests compare it with the list's
// expected array capacity.
std::int32_t capacity() { return *reinterpret_cast<std::int32_t*>(static_cast<char*>(sandbox_campaign_object()) + 76); }

std::string log_text() { return read_text_file(beside_exe("map_registry.log")); }

// Counts live allocations that are not content blocks; a place that leaks or frees a block changes
// it, so tests compare it before and after.
long stray_blocks() {
  return static_cast<long>(sandbox_alloc_live()) - static_cast<long>(sandbox_content_blocks().size());
}

std::vector<std::wstring> codes(std::initializer_list<const wchar_t*> texts) {
  return std::vector<std::wstring>(texts.begin(), texts.end());
}

// Through the request file and in memory, with the allocator holding freed blocks back and
// handing them out again at once.
struct ScenarioPlace : testing::TestWithParam<std::tuple<via, const char*>> {
  // Log length at the start; `new_log` returns everything written after it. `new_log` does not
  // advance it, so loops reset it themselves.
  std::size_t log_size = 0;
  static via way() { return std::get<0>(GetParam()); }
  void SetUp() override {
    ensure_started();
    // The second parameter picks "quarantine" or "reuse" for the allocator before the content is
    // rebuilt.
    sandbox_alloc_mode(std::get<1>(GetParam()));
    sandbox_content_reset();
    log_size = log_text().size();
  }
  void TearDown() override {
    // Puts the allocator back in quarantine whatever mode the test ran in.
    sandbox_alloc_mode("quarantine");
    sandbox_content_reset();
    remove_file(beside_exe("place_request.txt"));
    remove_file(beside_exe("place_reply.txt"));
  }
  std::string new_log() const { return log_text().substr(log_size); }
  std::string place(const std::string& request) { return call_place(request, way()); }
};

TEST_P(ScenarioPlace, WithoutATargetItAnswersTheIndex) {
  const std::string before = sandbox_content_snapshot();
  // B40 sits at index 4 in the default list. A target equal to that index, a negative or
  // non-numeric target, or a lower-case code each just report the index and change nothing.
  for (const char* request : {"B40", "B40 4", "B40 -1", "B40 x", "b40"}) {
    EXPECT_EQ(place(list() + request), "ok 4") << request;
  }
  EXPECT_TRUE(sandbox_content_snapshot() == before);
  EXPECT_EQ(new_log(), "");
}

TEST_P(ScenarioPlace, ATargetInsideTheListSwapsTwoHandles) {
  sandbox_levels_shape shape;
  shape.list = codes({L"A10", L"A30", L"A50", L"B30", L"B40", L"C10", L"C20", L"C40", L"D20", L"NEW1", L"D40", L"X1"});
  sandbox_content_reset(shape);
  const long stray = stray_blocks();
  // NEW1 at index 9 swaps with A50 at index 2. The list keeps its 12 entries and its capacity.
  EXPECT_EQ(place(list() + "NEW1 2"), "ok 2");
  EXPECT_EQ(sandbox_campaign_codes(), codes({L"A10", L"A30", L"NEW1", L"B30", L"B40", L"C10", L"C20", L"C40", L"D20",
                                             L"A50", L"D40", L"X1"}));
  EXPECT_EQ(new_log(), "place NEW1: index 9 -> 2 (list of 12)\n");
  EXPECT_EQ(capacity(), 12);
  EXPECT_EQ(stray_blocks(), stray);
}

TEST_P(ScenarioPlace, ATargetPastTheEndIsReachedThroughB40Handles) {
  const long stray = stray_blocks();
  // The default list has ten entries with D40 at index 9. Target 14 moves D40 there and fills
  // indices 9 through 13 with B40, including D40's old slot, giving 15 entries.
  EXPECT_EQ(place(list() + "D40 14"), "ok 14");
  EXPECT_EQ(sandbox_campaign_codes(), codes({L"A10", L"A30", L"A50", L"B30", L"B40", L"C10", L"C20", L"C40", L"D20",
                                             L"B40", L"B40", L"B40", L"B40", L"B40", L"D40"}));
  EXPECT_EQ(capacity(), 15);  // exactly the target and one
  EXPECT_EQ(new_log(), "place D40: index 9 -> 14 (list of 15)\n");
  EXPECT_EQ(stray_blocks(), stray);
  // With no target, the handler reports where D40 now is.
  EXPECT_EQ(place(list() + "D40"), "ok 14");
  // With room enough the array stays where it is.
  sandbox_levels_shape roomy;
  roomy.list_capacity = 40;
  sandbox_content_reset(roomy);
  // A10 moves from index 0 to 11. Index 0 and the new index 10 get B40, giving 12 entries inside
  // the existing 40-slot array.
  EXPECT_EQ(place(list() + "A10 11"), "ok 11");
  EXPECT_EQ(capacity(), 40);
  EXPECT_EQ(sandbox_campaign_codes().size(), 12u);
  EXPECT_EQ(sandbox_campaign_codes()[0], L"B40");
}

TEST_P(ScenarioPlace, TheLimitIsFourThousandNinetySix) {
  std::string before = sandbox_content_snapshot();
  EXPECT_EQ(place(list() + "A30 4097"), "error index out of range");
  // A target too large for a 32-bit integer is refused like any other out-of-range one.
  EXPECT_EQ(place(list() + "A30 99999999999"), "error index out of range");
  EXPECT_TRUE(sandbox_content_snapshot() == before);
  // Target 4096 gives 4097 entries; A30's old slot 1 gets B40.
  EXPECT_EQ(place(list() + "A30 4096"), "ok 4096");
  const auto after = sandbox_campaign_codes();
  ASSERT_EQ(after.size(), 4097u);
  EXPECT_EQ(after[1], L"B40");
  EXPECT_EQ(after[4096], L"A30");
  EXPECT_EQ(capacity(), 4097);
}

TEST_P(ScenarioPlace, AMapListedTwiceMovesItsFirstHandle) {
  sandbox_levels_shape shape;
  shape.list = codes({L"A10", L"NEW1", L"B40", L"NEW1"});
  sandbox_content_reset(shape);
  // The first NEW1 (index 1) swaps with A10, and the second NEW1 stays at index 3.
  EXPECT_EQ(place(list() + "NEW1 0"), "ok 0");
  EXPECT_EQ(sandbox_campaign_codes(), codes({L"NEW1", L"A10", L"B40", L"NEW1"}));
}

TEST_P(ScenarioPlace, FailuresLeaveTheListAsItWas) {
  sandbox_levels_shape no_b40;
  no_b40.list = codes({L"A10", L"A30", L"C10"});
  struct {
    sandbox_levels_shape shape;
    std::string request;  // after the list address, unless it starts with '!'
    const char* reply;
    bool without_memory;
    std::string log;
  } cases[] = {
      {{}, "!", "error a malformed place_request.txt", false, "place: a malformed place_request.txt (no campaign list address)"},
      {{}, "!0 B40 3", "error a malformed place_request.txt", false,
       "place: a malformed place_request.txt (the campaign list address is 0)"},
      {{}, "!zz B40 3", "error a malformed place_request.txt", false,
       "place: a malformed place_request.txt (no campaign list address)"},
      {{}, "", "error a malformed place_request.txt", false, "place: a malformed place_request.txt (no code)"},
      {{}, "NEW9 3", "error the map is not in the campaign list", false, "place NEW9: the map is not in the campaign list"},
      {{}, "\xff\xfe 3", "error the map is not in the campaign list", false,
       "place \xEF\xBF\xBD\xEF\xBF\xBD: the map is not in the campaign list"},
      {{}, "ABCDEFGH 3", "error not a map code", false, "place ABCDEFGH: not a map code"},
      {{}, "A30AAAA1 3", "error not a map code", false, "place A30AAAA1: not a map code"},
      {{}, "!" + list().substr(0, list().size() - 1) + "G40 3", "error a malformed place_request.txt", false,
       "place: a malformed place_request.txt (no campaign list address)"},
      {{}, "A30 5000", "error index out of range", false, "place A30: index out of range"},
      {no_b40, "A30 3", "error no B40 handle to pad with", false, "place A30: no B40 handle to pad with"},
      {{}, "A30 20", "error out of memory", true, "place A30: out of memory"},
  };
  // A leading '!' sends the rest of the request as written, with no list address before it. In one
  // row the address runs straight into "G40" with no space, which counts as no address. The no_b40
  // row asks for index 3 in a three-entry list with nothing to pad with. "A30 20" must grow the
  // array, so it fails while the allocator is failing.
  for (auto& c : cases) {
    sandbox_content_reset(c.shape);
    const std::string request = c.request.rfind('!', 0) == 0 ? c.request.substr(1) : list() + c.request;
    const std::string before = sandbox_content_snapshot();
    const long stray = stray_blocks();
    const std::size_t bad_frees = sandbox_alloc_bad_frees();
    log_size = log_text().size();
    // Allocation failure is set only around the place call and is cleared right after, so the
    // checks below run with a working allocator.
    if (c.without_memory) sandbox_alloc_fail(1);
    EXPECT_EQ(place(request), c.reply) << request;
    sandbox_alloc_fail(0);
    // Every failure must leave the list, the stray-block count and the bad-free count as they
    // were, and log exactly one line.
    EXPECT_TRUE(sandbox_content_snapshot() == before) << request;
    EXPECT_EQ(stray_blocks(), stray) << request;
    EXPECT_EQ(sandbox_alloc_bad_frees(), bad_frees) << request;
    EXPECT_EQ(new_log(), c.log + "\n") << request;
  }
}

TEST_P(ScenarioPlace, AListAddressThatIsNotWritableEngineMemoryIsRefusedUntouched) {
  for (const char* kind : {"zero-page", "unmapped", "read-only", "short"}) {
    char bad[24];
    std::snprintf(bad, sizeof bad, "%llx", static_cast<unsigned long long>(sandbox_bad_address(kind)));
    const std::string before = sandbox_content_snapshot();
    log_size = log_text().size();
    // The reply repeats the address as it was given.
    EXPECT_EQ(place(std::string(bad) + " A30 2"), std::string("error ") + bad + " is not writable engine memory");
    EXPECT_EQ(new_log(), std::string("place A30: ") + bad + " is not writable engine memory\n");
    EXPECT_TRUE(sandbox_content_snapshot() == before) << kind;
    EXPECT_TRUE(sandbox_bad_memory_intact()) << kind;
  }
}

// The check reaches the last byte a place touches and no further: a list whose capacity runs
// one byte into the page after (no access) is not memory, and one that ends right at the page's
// end is read (its bytes, all 0xAB, hold no object: nothing is followed or written).
TEST_P(ScenarioPlace, TheListCheckCoversTheFieldsThePlaceTouchesExactly) {
  // A list at page_end - 80 ends exactly where the checked range ends, while page_end - 79 runs
  // one byte past it. So the check spans 80 bytes from the list address.
  const std::uintptr_t page_end = sandbox_bad_address("short") + 70;
  char one_short[24], fits[24];
  std::snprintf(one_short, sizeof one_short, "%llx", static_cast<unsigned long long>(page_end - 79));
  std::snprintf(fits, sizeof fits, "%llx", static_cast<unsigned long long>(page_end - 80));
  const std::string fits_log = std::string("place A30: ") + fits +
                               " does not hold a campaign list (its first field does not point at a table of functions)\n";
  const struct {
    std::string request, reply, log;
  } cases[] = {
      {std::string(one_short) + " A30 2", std::string("error ") + one_short + " is not writable engine memory",
       std::string("place A30: ") + one_short + " is not writable engine memory\n"},
      {std::string(fits) + " A30 2",
       std::string("error ") + fits + " does not hold a campaign list (its first field does not point at a table of functions)",
       fits_log},
  };
  for (const auto& c : cases) {
    const std::string before = sandbox_content_snapshot();
    log_size = log_text().size();
    EXPECT_EQ(place(c.request), c.reply) << c.request;
    EXPECT_EQ(new_log(), c.log) << c.request;
    EXPECT_TRUE(sandbox_content_snapshot() == before) << c.request;
    EXPECT_TRUE(sandbox_bad_memory_intact()) << c.request;
  }
}

// A list that passes by its header and its array and is not the campaign's: refused with what was
// wrong, nothing written. With no table named, the handles must all refer to one levels table.
TEST_P(ScenarioPlace, WrongButPlausibleListsAreRefusedUntouched) {
  const struct {
    const char* kind;
    std::string why;
  } cases[] = {
      {"other-array", "its handles do not refer to one table"},
      {"default-list", "it is its class's default object, not one the game uses"},
      {"destroying-list", "the game is destroying it"},
  };
  // Content is rebuilt for each kind, so one wrong object does not carry into the next case.
  for (const auto& c : cases) {
    sandbox_content_reset();
    char wrong[24];
    std::snprintf(wrong, sizeof wrong, "%llx", static_cast<unsigned long long>(sandbox_wrong_object(c.kind)));
    const std::string before = sandbox_content_snapshot();
    log_size = log_text().size();
    const std::string reason = std::string(wrong) + " does not hold a campaign list (" + c.why + ")";
    EXPECT_EQ(place(std::string(wrong) + " A30 2"), "error " + reason) << c.kind;
    EXPECT_EQ(new_log(), "place A30: " + reason + "\n") << c.kind;
    EXPECT_TRUE(sandbox_content_snapshot() == before) << c.kind;
  }
  // A list whose handles refer to a table that is no levels table any more.
  sandbox_content_reset();
  // The real list address is reused here; only the table its handles refer to has changed.
  const std::uintptr_t stale = sandbox_wrong_object("reused-table");
  ASSERT_NE(stale, 0u);
  log_size = log_text().size();
  // The reply names the address without `list()`'s trailing space.
  EXPECT_EQ(place(list() + "A30 2"),
            "error " + list().substr(0, list().size() - 1) + " does not hold a campaign list (its handles do not refer to a levels table)");
}

TEST_P(ScenarioPlace, TheWholeRequestIsReadAndAZeroByteEndsTheCode) {
  // 5000 spaces before the address and between the fields still parse, so the request is not cut
  // to a fixed buffer.
  EXPECT_EQ(place(std::string(5000, ' ') + list() + "D40 " + std::string(5000, ' ') + "12"), "ok 12");
  EXPECT_EQ(sandbox_campaign_codes()[12], L"D40");
  // The code ends at the zero byte, and " 0" after it is still read as the target.
  EXPECT_EQ(place(list() + std::string("A30\0 0", 7)), "ok 0");
  EXPECT_EQ(sandbox_campaign_codes()[0], L"A30");
}

// Four instances: file or memory, each with the quarantine or the reuse allocator; only reuse adds
// "Reusing" to the name.
INSTANTIATE_TEST_SUITE_P(Requests, ScenarioPlace,
                         testing::Combine(testing::Values(via::file, via::memory),
                                          testing::Values("quarantine", "reuse")),
                         [](const testing::TestParamInfo<std::tuple<via, const char*>>& info) {
                           return std::string(std::get<0>(info.param) == via::file ? "FromFile" : "FromMemory") +
                                  (std::string(std::get<1>(info.param)) == "reuse" ? "Reusing" : "");
                         });

}  // namespace
}  // namespace quellix
