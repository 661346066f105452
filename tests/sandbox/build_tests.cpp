/*
 * Tests how the module picks a build record from the executable's time stamp, how the engine's
 * names and allocator behave in the sandbox, and how a records file serves a build with no
 * built-in record. Children declared with SANDBOX_CHILD run in a separate process through
 * run_child under a named build. They return a status or print fixed lines, which the parent test
 * checks. The records-file tests write quellix_builds.txt and clear map_registry.log beside the
 * executable before each child, then remove both, so each case sees only the file it wrote. One
 * child holds the matching thread on an event, so refusals made during matching do not depend on
 * timing.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "exports/handler_table.h"
#include "exports/status.h"
#include "host/build.h"
#include "host/refusals.h"
#include "sandbox/engine/engine.h"
#include "tests/sandbox/sandbox_test.h"

// Declared with C linkage. Children call it with null and then read what it logged or refused.
extern "C" int quellix_map_registry_open(void*);

namespace quellix {
namespace {

// Returns 0 when all checks pass. Otherwise the number names the first check that failed: no
// record, wrong name or stamp, the executable's stamp, its base differing from the process module
// handle, or a second select_build returning another pointer. The parent sees that number as the
// child's status.
int expect_record(const char* name, std::uint32_t stamp) {
  const build_record* record = select_build();
  if (!record) return 1;
  if (std::strcmp(record->name, name) != 0 || record->timestamp != stamp) return 2;
  if (exe_timestamp() != stamp) return 3;
  if (exe_base() != reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr))) return 4;
  return select_build() == record ? 0 : 5;
}

// Each known-build child expects its build's record name and stamp.
SANDBOX_CHILD(steam_build) { return expect_record("Steam CU4", 0x8a03f777); }
SANDBOX_CHILD(gamepass_build) { return expect_record("Game Pass CU4", 0x3d94a571); }

// An unknown build selects nothing and is not remembered: once the stamp is one we know, it is found.
SANDBOX_CHILD(unknown_build) {
  // Both calls must miss, which shows a miss is not cached. After the sandbox sets a known stamp,
  // the next call finds its record.
  if (select_build() || select_build()) return 1;
  sandbox_write_timestamp(0x3d94a571);
  const build_record* record = select_build();
  return record && std::strcmp(record->name, "Game Pass CU4") == 0 ? 0 : 2;
}

TEST(SelectBuild, ByTheExecutablesTimeStamp) {
  for (const char* build : {"steam", "gamepass", "unknown"}) {
    // The child named build + "_build" runs under that build. A nonzero status is the number from
    // the failing check.
    child_result child = run_child((std::string(build) + "_build").c_str(), build);
    EXPECT_EQ(child.status, 0) << build << ": " << child.output;
  }
}

TEST(EngineNames, EqualTextsIgnoringCaseGiveEqualNames) {
  // The name calls below are made only once a build is selected.
  ASSERT_NE(select_build(), nullptr);
  engine_name a = name_from_string(L"AssetRegistry");
  engine_name b = name_from_string(L"assetregistry");
  engine_name c = name_from_string(L"Arena");
  EXPECT_FALSE(is_none(a));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  // Texts that differ only in case give one name, and its text stays as first registered:
  // "AssetRegistry", not the lowercase form.
  EXPECT_EQ(sandbox_name_text({a.low, a.high}), L"AssetRegistry");
}

TEST(EngineNames, TheViewFlagsTextsBeyondSevenBits) {
  ASSERT_NE(select_build(), nullptr);
  name_from_string(L"caf\u00e9");
  // The flag is set when any character is above 0x7F: U+007F gives 0 and U+0080 gives 1.
  EXPECT_EQ(sandbox_last_name_flag(), 1);
  name_from_string(L"cafe");
  EXPECT_EQ(sandbox_last_name_flag(), 0);
  name_from_string(L"\u007f");
  EXPECT_EQ(sandbox_last_name_flag(), 0);
  name_from_string(L"\u0080");
  EXPECT_EQ(sandbox_last_name_flag(), 1);
}

// The engine splits a number off a name only after an underscore, and not one with a leading
// zero: the stand-in must name as the engine does, never as the module might assume.
TEST(EngineNames, ANumberIsSplitOffOnlyAfterAnUnderscore) {
  // high holds the split-off number plus one, and 0 means no number. "Rocket_4" shares the low
  // part of "Rocket" with high 5, and "Rocket_0" has high 1. "Rocket_04", "Rocket_", "Rocket_4x",
  // "_4" and "A30" stay whole with high 0.
  const sandbox_name rocket = sandbox_make_name(L"Rocket");
  struct {
    const wchar_t* text;
    bool split;
    std::uint32_t high;
  } cases[] = {
      {L"Rocket_4", true, 5},   {L"Rocket_0", true, 1},    {L"rocket_12", true, 13}, {L"Rocket_04", false, 0},
      {L"Rocket4", false, 0},   {L"A30", false, 0},        {L"_4", false, 0},        {L"Rocket_", false, 0},
      {L"Rocket_4x", false, 0},
  };
  for (auto& c : cases) {
    const sandbox_name name = sandbox_make_name(c.text);
    EXPECT_EQ(name.low == rocket.low, c.split) << c.text;
    EXPECT_EQ(name.high, c.high) << c.text;
  }
  // A split name rebuilds its text as the base, an underscore and high minus one.
  EXPECT_EQ(sandbox_name_text(sandbox_make_name(L"Rocket_4")), L"Rocket_4");
}

// A freed block looks as a pooled allocator leaves it: links over its first 16 bytes, a fill
// after, and no longer a live block.
TEST(EngineAllocator, AFreedBlockCarriesLinksAndAFill) {
  // Both blocks are freed in order, so the second freed is the newest. Its first pointer must hold
  // the address of the first block.
  auto* first = static_cast<unsigned char*>(sandbox_engine_alloc(64));
  auto* second = static_cast<unsigned char*>(sandbox_engine_alloc(64));
  ASSERT_EQ(sandbox_block_size(first), 64u);
  sandbox_engine_free(first);
  sandbox_engine_free(second);
  EXPECT_EQ(sandbox_block_size(first), 0u);
  void* link = nullptr;
  std::memcpy(&link, second, sizeof link);
  EXPECT_EQ(link, first) << "the newest freed block links to the one before";
  // Bytes 16 to 63 must all hold the fill 0xDD.
  for (int i = 16; i < 64; ++i) ASSERT_EQ(second[i], 0xDD) << i;
}

// This buffer lives in static storage and was never handed out by the engine's allocator.
SANDBOX_CHILD(free_of_a_block_never_given) {
  static unsigned char not_from_the_allocator[64];
  sandbox_engine_free(not_from_the_allocator);
  return 0;
}

TEST(EngineAllocator, AFreeOfABlockItNeverGaveEndsTheGame) {
  const child_result child = run_child("free_of_a_block_never_given");
  // The child must end with status 3 and print the crash line naming the free.
  EXPECT_EQ(child.status, 3) << child.output;
  EXPECT_NE(child.output.find("game: crash: the engine's allocator was asked to free"), std::string::npos) << child.output;
}

TEST(EngineAllocator, ZeroFilledAlignedBlocksGoBack) {
  ASSERT_NE(select_build(), nullptr);
  std::size_t live = sandbox_alloc_live();
  // For each size, the block must be 16-byte aligned and zero over its whole size. It is counted
  // live until engine_free returns it.
  for (std::size_t size : {1u, 16u, 176u, 4000u}) {
    auto block = static_cast<unsigned char*>(engine_alloc(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << "byte " << i << " of " << size;
    EXPECT_EQ(sandbox_alloc_live(), live + 1);
    engine_free(block);
    EXPECT_EQ(sandbox_alloc_live(), live);
  }
  engine_free(nullptr);
  // Freeing null must not be counted as a bad free.
  EXPECT_EQ(sandbox_alloc_bad_frees(), 0u);
}

// A game update: the patched build is served by a record of the records file beside the module,
// its functions and variables found by signature; a bad record is refused with its file, line and
// entry, and the build is then unknown.
const char* const patched_record =
    "build 61a7c0de Patched, by signature\n"
    "module_manager_get sig 0 match 48 83 EC 48 E8 ?? ?? ?? ?? 48 83 C4 48 C3\n"
    "module_find sig 0 match 48 85 C9 74 0E 48 83 EC 28 E8 ?? ?? ?? ?? 48 83 C4 28 C3\n"
    "name_prepare sig 0 match 48 89 5C 24 08 57 48 83 EC 20 48 8B FA 48 8B D9\n"
    "name_make sig 0 match 40 53 48 83 EC 20 48 8B D9 E8 ?? ?? ?? ?? 48 8B C3\n"
    "mount_pak_delegate sig 3 rel32 48 8B 05 ?? ?? ?? ?? 48 85 C0 74 10 48 8B D1\n"
    "mount_pak_handler sig 0 match 48 89 5C 24 10 48 89 74 24 18 57 48 83 EC 20 E8\n"
    "unmount_pak_delegate sig 3 rel32 48 8B 05 ?? ?? ?? ?? 48 85 C0 74 0A 48 8B D1\n"
    "unmount_pak_handler sig 0 match 48 89 5C 24 08 57 48 83 EC 30 E8 ?? ?? ?? ?? 0F B6 C0\n"
    "global_allocator sig 3 rel32 48 8B 0D ?? ?? ?? ?? 48 85 C9 74 06\n"
    "frontend_levels_get sig 0 match 48 83 EC 58 E8 ?? ?? ?? ?? 48 85 C0 48 83 C4 58\n"
    "frontend_levels_add_row rva 7cec3c0\n"
    "end\n";

// Returns text with the first occurrence of from replaced by to, or empty when from is absent. The
// test asserts each case text is not empty, so an edit that finds nothing fails rather than
// testing the unchanged record.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "";
  return text.replace(at, from.size(), to);
}

SANDBOX_CHILD(records_file_build) {
  const build_record* record = select_build();
  // The child prints one line per fact, so the parent can match an exact run of lines.
  std::printf("record %s\n", record ? record->name : "none");
  std::printf("source %s\n", build_record_source().c_str());
  std::printf("refused %s\n", last_refusal(refusal_kind::build).c_str());
  if (record) {
    // The addresses found are the ones the engine's code lies at: calls through them work.
    const sandbox_addresses* laid_out = sandbox_addresses_of(sandbox_build());
    // Each found address must equal where the sandbox laid out that engine function or variable
    // for this build.
    std::printf("addresses %s\n", record->module_find == laid_out->module_find &&
                                          record->unmount_pak_delegate == laid_out->unmount_pak_delegate &&
                                          record->global_allocator == laid_out->global_allocator
                                      ? "right"
                                      : "wrong");
    void* block = engine_alloc(64);
    engine_free(block);
    std::printf("engine %s\n", block && !is_none(name_from_string(L"AssetRegistry")) ? "works" : "fails");
  }
  quellix_map_registry_open(nullptr);
  const std::string log = read_text_file(beside_exe("map_registry.log"));
  // Prints "refused" when opening logged the unknown-build refusal for the record's stamp, and
  // "went on" otherwise.
  std::printf("open %s\n", log.find("refused: exe timestamp 61a7c0de is no build we have addresses for") != std::string::npos
                               ? "refused"
                               : "went on");
  return 0;
}

TEST(RecordsFile, ServesThePatchedBuildOrRefusesWithLineAndEntry) {
  struct {
    const char* what;
    std::string text;
    const char* refused;  // the start of the refusal, or null when the record serves
  } cases[] = {
      {"good", patched_record, nullptr},
      {"no match", with(patched_record, "48 83 C4 48 C3", "48 83 C4 48 C2"), "quellix_builds.txt:2: module_manager_get: the signature matches nothing"},
      {"two matches", with(patched_record, "74 10 48 8B D1", "??"), "quellix_builds.txt:6: mount_pak_delegate: the signature matches more than one place"},
      {"function in data", with(patched_record, "frontend_levels_add_row rva 7cec3c0", "frontend_levels_add_row rva d2f1100"),
       "quellix_builds.txt:12: frontend_levels_add_row: 0xd2f1100 lies in .evars, which is not executable"},
      {"variable in code", with(patched_record, "global_allocator sig 3 rel32 48 8B 0D ?? ?? ?? ?? 48 85 C9 74 06", "global_allocator rva 7cec3c0"),
       "quellix_builds.txt:10: global_allocator: 0x7cec3c0 lies in .ecode, which is code"},
      {"malformed line", with(patched_record, "name_make sig 0", "name_make sig x"), "quellix_builds.txt:5: name_make: the offset is not a number"},
      {"two records, one time stamp", std::string(patched_record) + patched_record,
       "quellix_builds.txt:14: build: a second record for time stamp 61a7c0de (the other is at line 1)"},
  };
  const std::string path = beside_exe("quellix_builds.txt");
  for (auto& c : cases) {
    ASSERT_FALSE(c.text.empty()) << c.what;
    write_file(path, c.text);
    remove_file(beside_exe("map_registry.log"));
    child_result child = run_child("records_file_build", "patched");
    // Carriage returns are stripped so the expected text, written with \n alone, matches what the
    // child printed.
    child.output.erase(std::remove(child.output.begin(), child.output.end(), '\r'), child.output.end());
    EXPECT_EQ(child.status, 0) << c.what << ": " << child.output;
    if (!c.refused) {
      EXPECT_NE(child.output.find("record Patched, by signature\n"), std::string::npos) << child.output;
      EXPECT_NE(child.output.find("source quellix_builds.txt:1\n"), std::string::npos) << child.output;
      EXPECT_NE(child.output.find("addresses right\nengine works\nopen went on\n"), std::string::npos) << child.output;
    } else {
      // A refused record leaves no record selected and an empty source. The refused line begins
      // with the file, line and entry.
      EXPECT_NE(child.output.find("record none\nsource \nrefused " + std::string(c.refused)), std::string::npos)
          << c.what << ": " << child.output;
      EXPECT_NE(child.output.find("open refused\n"), std::string::npos) << c.what << ": " << child.output;
      const std::string log = read_text_file(beside_exe("map_registry.log"));
      EXPECT_NE(log.find(c.refused), std::string::npos) << c.what << ": the log has the refusal\n" << log;
    }
  }
  // Without the file the patched build is an unknown one; the built-in records come first.
  remove_file(path);
  child_result none = run_child("records_file_build", "patched");
  none.output.erase(std::remove(none.output.begin(), none.output.end(), '\r'), none.output.end());
  // A missing file is no refusal: the refused line is empty and the build is simply unknown.
  EXPECT_NE(none.output.find("record none\nsource \nrefused \n"), std::string::npos) << none.output;
  // A record claiming the stamp of a built-in build is ignored. The built-in record is chosen,
  // with source "built-in".
  write_file(path, with(patched_record, "61a7c0de", "8a03f777"));
  child_result steam = run_child("records_file_build", "steam");
  steam.output.erase(std::remove(steam.output.begin(), steam.output.end(), '\r'), steam.output.end());
  EXPECT_NE(steam.output.find("record Steam CU4\nsource built-in\n"), std::string::npos) << steam.output;
  remove_file(path);
  remove_file(beside_exe("map_registry.log"));
}

// The records are matched at load on a thread of the module's own. A call that needs the build
// meanwhile is refused at once with the reason, never made to search itself; once the search has
// ended the first call finds the record selected. `hold` keeps the search from starting until the
// calls have been made, so the refusals do not depend on how fast it is.
SANDBOX_CHILD(early_search_build) {
  // A manual-reset event, unsignalled at first. It keeps the matching thread from starting until
  // SetEvent, so every call before that sees matching still running.
  HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  begin_build_search(hold);
  std::printf("running %s\n", build_search_running() ? "yes" : "no");
  bool still_matching = false;
  // still_matching tells "not yet known" apart from "no record for this stamp".
  std::printf("select %s\n", select_build(&still_matching) ? "record" : still_matching ? "still matching" : "none");
  std::printf("mount %s\n", run_handler(*find_handler("quellix_mount_paks"), "x.pak").c_str());
  const std::string status = status_text(false);
  // Prints the first line of the status text, starting after its first three characters.
  std::printf("status %s\n", status.substr(3, status.find('\n', 3) - 3).c_str());
  quellix_map_registry_open(nullptr);
  std::printf("refused %s\n", last_refusal(refusal_kind::open).c_str());
  SetEvent(hold);
  // Waits for the thread to end, up to 30000 sleeps of at least 1 ms each, before asking again.
  for (int i = 0; i < 30000 && build_search_running(); ++i) Sleep(1);
  const build_record* record = select_build(&still_matching);
  std::printf("then %s\n", record ? record->name : still_matching ? "still matching" : "none");
  return 0;
}

// A built-in build begins no thread and looks at no file.
SANDBOX_CHILD(known_build_no_search) {
  begin_build_search();
  return build_search_running() ? 1 : 0;
}

TEST(RecordsFile, AreMatchedAtLoadOffTheCallersThread) {
  const std::string path = beside_exe("quellix_builds.txt");
  write_file(path, patched_record);
  remove_file(beside_exe("map_registry.log"));
  child_result child = run_child("early_search_build", "patched");
  child.output.erase(std::remove(child.output.begin(), child.output.end(), '\r'), child.output.end());
  EXPECT_EQ(child.status, 0) << child.output;
  EXPECT_NE(child.output.find("running yes\nselect still matching\n"
                              "mount error the build records are still being matched against the executable; try again\n"
                              "status build matching 61a7c0de\n"
                              "refused refused: the build records are still being matched against the executable; try again\n"
                              "then Patched, by signature\n"),
            std::string::npos)
      << child.output;
  const std::string log = read_text_file(beside_exe("map_registry.log"));
  // The log must say the records file went to the module's thread before it names the record that
  // served. EXPECT_LT checks that order.
  const std::size_t on_thread = log.find("exe: 61a7c0de has no built-in record; the records file is matched on a thread of the module's own");
  const std::size_t served = log.find("exe: 61a7c0de is served by the record \"Patched, by signature\" of quellix_builds.txt:1");
  EXPECT_NE(log.find("mount: the build records are still being matched against the executable; try again; nothing mounted"),
            std::string::npos)
      << log;
  EXPECT_NE(on_thread, std::string::npos) << log;
  EXPECT_NE(served, std::string::npos) << log;
  EXPECT_LT(on_thread, served) << log;

  remove_file(beside_exe("map_registry.log"));
  // A built-in build's log must never mention the records file.
  child_result steam = run_child("known_build_no_search", "steam");
  EXPECT_EQ(steam.status, 0) << steam.output;
  EXPECT_EQ(read_text_file(beside_exe("map_registry.log")).find("records file"), std::string::npos);
  remove_file(path);
  remove_file(beside_exe("map_registry.log"));
}

}  // namespace
}  // namespace quellix
