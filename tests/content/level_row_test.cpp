/*
 * Exercises the level row helpers on raw byte blocks. level_row_fill_clone copies a source row and
 * overwrites the fields the clone owns. level_row_raise_shared and level_row_drop_shared add or
 * remove one reference on each of the row's two shared objects. levels_item_find scans a
 * subsystem's item array for a 16-byte key.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "content/engine_memory.h"
#include "content/level_row.h"
#include "content/levels_items.h"

namespace quellix {
namespace {

// refs sits at byte 8, after an 8-byte header; this is where raising and dropping change the
// count.
struct shared_object {
  std::uint64_t header;
  std::int32_t refs;
  std::int32_t pad;
};

TEST(LevelRow, CloneTakesTheSourceAndReplacesItsOwnFields) {
  alignas(16) unsigned char source[level_row_size];
  for (std::size_t i = 0; i < level_row_size; ++i) source[i] = static_cast<unsigned char>(i + 1);
  alignas(16) unsigned char clone[level_row_size];
  std::memset(clone, 0xCD, sizeof clone);
  wchar_t text[4] = L"NEW";
  level_clone_fields fields{{11, 12}, {13, 14}, text, 4, {}};
  for (int i = 0; i < 16; ++i) fields.key[i] = static_cast<unsigned char>(0xA0 + i);
  level_row_fill_clone(clone, source, fields);

  // The source is numbered and the clone filled with 0xCD, so comparing every byte shows which
  // bytes the clone takes from the source and which it overwrites, and that no 0xCD survives.
  unsigned char expected[level_row_size];
  std::memcpy(expected, source, sizeof expected);
  std::memset(expected + 8, 0, 8);
  write_at<engine_name>(expected, 16, engine_name{11, 12});
  write_at<engine_name>(expected, 24, engine_name{13, 14});
  std::memset(expected + 32, 0, 16);
  write_at<void*>(expected, 48, text);
  write_at<std::int32_t>(expected, 56, 4);
  write_at<std::int32_t>(expected, 60, 4);
  std::memcpy(expected + 64, fields.key, 16);
  std::memset(expected + 136, 0, 16);
  for (std::size_t i = 0; i < level_row_size; ++i) EXPECT_EQ(clone[i], expected[i]) << "byte " << i;
}

TEST(LevelRow, SharedObjectsCountTheirReferences) {
  shared_object first{0, 1, 0}, second{0, 5, 0};
  alignas(16) unsigned char row[level_row_size] = {};
  write_at<void*>(row, level_row_at::shared_first, &first);
  write_at<void*>(row, level_row_at::shared_second, &second);
  level_row_raise_shared(row);
  EXPECT_EQ(first.refs, 2);
  EXPECT_EQ(second.refs, 6);
  level_row_drop_shared(row);
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(second.refs, 5);
  write_at<void*>(row, level_row_at::shared_first, nullptr);  // an absent object is skipped
  level_row_raise_shared(row);
  EXPECT_EQ(second.refs, 6);
}

TEST(LevelsItems, FindComparesTheSixteenKeyBytes) {
  alignas(16) unsigned char subsystem[336] = {};
  static unsigned char items[3 * levels_item_size];
  std::memset(items, 0, sizeof items);
  // Only byte 15 differs among the three items, so items 0 and 1 share a key and item 2 has its
  // own.
  for (int i = 0; i < 3; ++i) items[i * levels_item_size + 15] = static_cast<unsigned char>(i == 2 ? 1 : 0);
  write_at<void*>(subsystem, levels_subsystem_at::items, items);
  write_at<std::int32_t>(subsystem, levels_subsystem_at::item_count, 3);
  unsigned char key[16] = {};
  EXPECT_EQ(levels_item_find(subsystem, key), items);  // the first of two equal keys
  key[15] = 1;
  EXPECT_EQ(levels_item_find(subsystem, key), items + 2 * levels_item_size);
  key[0] = 1;
  EXPECT_EQ(levels_item_find(subsystem, key), nullptr);
  write_at<std::int32_t>(subsystem, levels_subsystem_at::item_count, 2);
  key[0] = 0;
  EXPECT_EQ(levels_item_find(subsystem, key), nullptr);  // beyond the count
}

}  // namespace
}  // namespace quellix
