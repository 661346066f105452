#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "sandbox/engine/engine.h"
#include "host/build.h"
#include "tests/sandbox/sandbox_test.h"

namespace {

int expect_record(const char* name, std::uint32_t stamp) {
  const build_record* record = select_build();
  if (!record) return 1;
  if (std::strcmp(record->name, name) != 0 || record->timestamp != stamp) return 2;
  if (exe_timestamp() != stamp) return 3;
  if (exe_base() != reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr))) return 4;
  return select_build() == record ? 0 : 5;
}

}  // namespace

SANDBOX_CHILD(steam_build) { return expect_record("Steam CU4", 0x8a03f777); }
SANDBOX_CHILD(gamepass_build) { return expect_record("Game Pass CU4", 0x3d94a571); }

// An unknown build selects nothing and is not remembered: once the stamp is one we know, it is found.
SANDBOX_CHILD(unknown_build) {
  if (select_build() || select_build()) return 1;
  sandbox_write_timestamp(0x3d94a571);
  const build_record* record = select_build();
  return record && std::strcmp(record->name, "Game Pass CU4") == 0 ? 0 : 2;
}

TEST(SelectBuild, ByTheExecutablesTimeStamp) {
  for (const char* build : {"steam", "gamepass", "unknown"}) {
    child_result child = run_child((std::string(build) + "_build").c_str(), build);
    EXPECT_EQ(child.status, 0) << build << ": " << child.output;
  }
}

TEST(EngineNames, EqualTextsIgnoringCaseGiveEqualNames) {
  ASSERT_NE(select_build(), nullptr);
  engine_name a = name_from_string(L"AssetRegistry");
  engine_name b = name_from_string(L"assetregistry");
  engine_name c = name_from_string(L"Arena");
  EXPECT_FALSE(is_none(a));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_EQ(sandbox_name_text({a.low, a.high}), L"AssetRegistry");
}

TEST(EngineNames, TheViewFlagsTextsBeyondSevenBits) {
  ASSERT_NE(select_build(), nullptr);
  name_from_string(L"caf\u00e9");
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
  EXPECT_EQ(sandbox_name_text(sandbox_make_name(L"Rocket_4")), L"Rocket_4");
}

// A freed block looks as a pooled allocator leaves it: links over its first 16 bytes, a fill
// after, and no longer a live block.
TEST(EngineAllocator, AFreedBlockCarriesLinksAndAFill) {
  auto* first = static_cast<unsigned char*>(sandbox_engine_alloc(64));
  auto* second = static_cast<unsigned char*>(sandbox_engine_alloc(64));
  ASSERT_EQ(sandbox_block_size(first), 64u);
  sandbox_engine_free(first);
  sandbox_engine_free(second);
  EXPECT_EQ(sandbox_block_size(first), 0u);
  void* link = nullptr;
  std::memcpy(&link, second, sizeof link);
  EXPECT_EQ(link, first) << "the newest freed block links to the one before";
  for (int i = 16; i < 64; ++i) ASSERT_EQ(second[i], 0xDD) << i;
}

SANDBOX_CHILD(free_of_a_block_never_given) {
  static unsigned char not_from_the_allocator[64];
  sandbox_engine_free(not_from_the_allocator);
  return 0;
}

TEST(EngineAllocator, AFreeOfABlockItNeverGaveEndsTheGame) {
  const child_result child = run_child("free_of_a_block_never_given");
  EXPECT_EQ(child.status, 3) << child.output;
  EXPECT_NE(child.output.find("game: crash: the engine's allocator was asked to free"), std::string::npos) << child.output;
}

TEST(EngineAllocator, ZeroFilledAlignedBlocksGoBack) {
  ASSERT_NE(select_build(), nullptr);
  std::size_t live = sandbox_alloc_live();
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
  EXPECT_EQ(sandbox_alloc_bad_frees(), 0u);
}
