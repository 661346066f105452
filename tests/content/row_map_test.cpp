#include <gtest/gtest.h>

#include <vector>

#include "content/row_map.h"
#include "test_allocator.h"

namespace {

// A levels table in plain memory, laid out as the engine lays it out.
struct RowMap : testing::Test {
  alignas(16) unsigned char table[128] = {};
  std::vector<std::uint32_t> outer_bits;  // the bits when the bit capacity is above 128
  std::uint32_t buckets[16] = {};
  int rows[64] = {};                      // row pointers point in here

  void SetUp() override { test_heap::reset(); }
  void TearDown() override {
    EXPECT_EQ(test_heap::bad_frees(), 0);
    test_heap::reset();
  }

  std::int32_t field(std::size_t offset) const { return read_at<std::int32_t>(table, offset); }
  void set(std::size_t offset, std::int32_t value) { write_at<std::int32_t>(table, offset, value); }
  unsigned char* slots() const { return read_at<unsigned char*>(table, row_map_at::slots); }

  // An empty map with `capacity` slots, `bit_capacity` bits and `bucket_count` buckets.
  void shape(std::int32_t capacity, std::int32_t bit_capacity = 128, std::int32_t bucket_count = 16) {
    write_at<void*>(table, row_map_at::slots, capacity ? test_heap::alloc(capacity * row_map_slot_size) : nullptr);
    set(row_map_at::slot_capacity, capacity);
    set(row_map_at::bit_capacity, bit_capacity);
    if (bit_capacity > 128) {
      outer_bits.assign(static_cast<std::size_t>(bit_capacity) / 32, 0);
      write_at<void*>(table, row_map_at::bits_pointer, outer_bits.data());
    }
    set(row_map_at::bucket_count, bucket_count);
    if (bucket_count > 1) {
      for (auto& head : buckets) head = 0xFFFFFFFF;
      write_at<void*>(table, row_map_at::bucket_heads, buckets);
    } else {
      set(row_map_at::inline_head, -1);
      write_at<void*>(table, row_map_at::bucket_heads, nullptr);
    }
  }

  bool bit(std::int32_t i) const {
    const unsigned char* words = field(row_map_at::bit_capacity) > 128
                                     ? reinterpret_cast<const unsigned char*>(outer_bits.data())
                                     : table + row_map_at::inline_bits;
    return (read_at<std::uint32_t>(words, static_cast<std::size_t>(i / 32) * 4) >> (i % 32)) & 1;
  }

  void* row(int i) { return &rows[i]; }

  // Every name reachable through the bucket chains, as the engine's hashed lookup walks them.
  void* hashed_find(engine_name name) const {
    const std::int32_t count = field(row_map_at::bucket_count);
    const std::int32_t bucket = row_map_bucket(name, count);
    std::int32_t i = count > 1 ? static_cast<std::int32_t>(buckets[bucket]) : field(row_map_at::inline_head);
    for (int guard = 0; i >= 0 && guard < 1000; ++guard) {
      const unsigned char* slot = slots() + static_cast<std::size_t>(i) * row_map_slot_size;
      if (read_at<std::int32_t>(slot, row_slot_at::bucket) != bucket) return nullptr;
      if (read_at<engine_name>(slot, row_slot_at::name) == name) return read_at<void*>(slot, row_slot_at::row);
      i = read_at<std::int32_t>(slot, row_slot_at::next);
    }
    return nullptr;
  }
};

TEST_F(RowMap, InsertAppendsChainsAndMarksTheSlot) {
  shape(4);
  char reason[reason_size] = "";
  // 1 and 16 share a bucket of 16 (hash 0x10001 and 0x100011, both 1 mod 16).
  const engine_name names[] = {name_of(1), name_of(16), name_of(0x12345678), name_of(2, 7)};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(row_map_insert(table, names[i], row(i), reason, test_heap::allocator())) << reason;
  EXPECT_EQ(field(row_map_at::slot_count), 4);
  EXPECT_EQ(field(row_map_at::bits_in_use), 4);
  EXPECT_EQ(field(row_map_at::slot_capacity), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(bit(i));
    EXPECT_EQ(row_map_find(table, names[i]), row(i));
    EXPECT_EQ(hashed_find(names[i]), row(i));
  }
  EXPECT_FALSE(bit(4));
  // The second slot of bucket 1 links to the first; the first ends the chain.
  EXPECT_EQ(buckets[1], 1u);
  EXPECT_EQ(read_at<std::int32_t>(slots() + row_map_slot_size, row_slot_at::next), 0);
  EXPECT_EQ(read_at<std::int32_t>(slots(), row_slot_at::next), -1);
  EXPECT_EQ(test_heap::live().size(), 1u);
}

TEST_F(RowMap, FindTakesTheLowestAllocatedSlotAndIgnoresFreedOnes) {
  shape(4);
  char reason[reason_size];
  for (int i = 0; i < 3; ++i) row_map_insert(table, name_of(i == 1 ? 5 : 9), row(i), reason, test_heap::allocator());
  EXPECT_EQ(row_map_find(table, name_of(9)), row(0));
  table[row_map_at::inline_bits] &= ~1u;  // slot 0 freed
  EXPECT_EQ(row_map_find(table, name_of(9)), row(2));
  EXPECT_EQ(row_map_find(table, name_of(5)), row(1));
  EXPECT_EQ(row_map_find(table, name_of(5, 1)), nullptr);  // both halves count
  EXPECT_EQ(row_map_find(table, name_of(6)), nullptr);
}

TEST_F(RowMap, FullSlotArrayGrowsBySixteenAndTheOldOneIsGivenBack) {
  shape(2);
  char reason[reason_size];
  void* first = slots();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(row_map_insert(table, name_of(100 + i), row(i), reason, test_heap::allocator()));
  EXPECT_EQ(field(row_map_at::slot_capacity), 18);
  EXPECT_NE(slots(), first);
  EXPECT_EQ(test_heap::live().count(first), 0u);
  EXPECT_EQ(test_heap::live().size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hashed_find(name_of(100 + i)), row(i));
}

TEST_F(RowMap, NoSlotArrayYetStartsWithSixteen) {
  shape(0);
  char reason[reason_size];
  ASSERT_TRUE(row_map_insert(table, name_of(3), row(0), reason, test_heap::allocator()));
  EXPECT_EQ(field(row_map_at::slot_capacity), 16);
  EXPECT_EQ(row_map_find(table, name_of(3)), row(0));
}

TEST_F(RowMap, BitsAboveOneHundredTwentyEightLiveBehindThePointer) {
  shape(200, 256);
  char reason[reason_size];
  for (int i = 0; i < 130; ++i) {
    ASSERT_TRUE(row_map_insert(table, name_of(1000 + i), row(i % 64), reason, test_heap::allocator())) << i;
  }
  EXPECT_TRUE(bit(129));
  EXPECT_EQ(outer_bits[4], 3u);
  for (int b = 64; b < 80; ++b) EXPECT_EQ(table[b], 0) << "inline bits stay untouched";
  EXPECT_EQ(row_map_find(table, name_of(1129)), row(129 % 64));
}

TEST_F(RowMap, OneBucketKeepsItsHeadInline) {
  shape(4, 128, 1);
  char reason[reason_size];
  ASSERT_TRUE(row_map_insert(table, name_of(0x12345678), row(0), reason, test_heap::allocator()));
  ASSERT_TRUE(row_map_insert(table, name_of(77), row(1), reason, test_heap::allocator()));
  EXPECT_EQ(field(row_map_at::inline_head), 1);
  EXPECT_EQ(read_at<void*>(table, row_map_at::bucket_heads), nullptr) << "the engine reads a pointer there";
  EXPECT_EQ(read_at<std::int32_t>(slots() + row_map_slot_size, row_slot_at::bucket), 0);
  EXPECT_EQ(hashed_find(name_of(0x12345678)), row(0));
}

TEST_F(RowMap, RefusalsChangeNothing) {
  struct {
    const char* what;
    std::int32_t free_slots, bit_capacity, capacity;
    bool failing;
    const char* reason;
  } cases[] = {
      {"free slots", 2, 128, 8, false, "the row map has free slots (2); not handled"},
      {"bits full", 0, 3, 8, false, "the row map's allocation bits are full (3)"},
      {"no memory to grow", 0, 128, 3, true, "out of memory"},
  };
  for (auto c : cases) {
    SetUp();
    std::memset(table, 0, sizeof table);
    shape(c.capacity, c.bit_capacity);
    char reason[reason_size] = "";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(row_map_insert(table, name_of(i + 1), row(i), reason, test_heap::allocator()));
    set(row_map_at::free_slots, c.free_slots);
    unsigned char before[128];
    std::memcpy(before, table, sizeof before);
    std::vector<unsigned char> slots_before(slots(), slots() + 3 * row_map_slot_size);
    std::vector<std::uint32_t> heads_before(std::begin(buckets), std::end(buckets));
    test_heap::failing() = c.failing;
    EXPECT_FALSE(row_map_insert(table, name_of(50), row(9), reason, test_heap::allocator())) << c.what;
    EXPECT_STREQ(reason, c.reason) << c.what;
    EXPECT_EQ(std::memcmp(before, table, sizeof before), 0) << c.what;
    EXPECT_EQ(std::vector<unsigned char>(slots(), slots() + 3 * row_map_slot_size), slots_before) << c.what;
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(buckets), std::end(buckets)), heads_before) << c.what;
    EXPECT_EQ(test_heap::live().size(), 1u) << c.what;
  }
}

}  // namespace
