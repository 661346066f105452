#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "bridge/build.h"
#include "engine/engine.h"
#include "sandbox_test.h"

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
