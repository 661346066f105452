/*
 * Tests the row map that a levels table holds: a slot array, allocation bits kept inline up to 128
 * and on the heap beyond that, bucket chains, and a free list of removed slots. The fixture lays
 * the table out in a 128-byte buffer with a 16-entry bucket array, and shape() must run before any
 * insert to give the map its slots, bits and buckets. Every block comes from test_heap, whose live
 * set shows what each insert allocated or gave back and whose failing flag forces allocation to
 * fail. hashed_find walks the chains independently of row_map_find, so both lookup paths are
 * checked after each change.
 */
#include <gtest/gtest.h>

#include <vector>

#include "content/row_map.h"
#include "tests/content/test_allocator.h"

namespace quellix {
namespace {

// A levels table in plain memory, laid out as the engine lays it out.
struct RowMap : testing::Test {
  // The raw table the map code reads and writes at the row_map_at offsets.
  alignas(16) unsigned char table[128] = {};
  // Bucket heads the table points at when there is more than one bucket; 0xFFFFFFFF marks an empty
  // chain.
  std::uint32_t buckets[16] = {};
  int rows[64] = {};                      // row pointers point in here

  // Each test starts with an empty heap record, and TearDown fails the test if anything freed a
  // block test_heap did not hand out.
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
    // A capacity of 0 leaves the slot pointer null, which the first insert must handle by
    // allocating its own array.
    write_at<void*>(table, row_map_at::slots, capacity ? test_heap::alloc(capacity * row_map_slot_size) : nullptr);
    set(row_map_at::slot_capacity, capacity);
    set(row_map_at::bit_capacity, bit_capacity);
    if (bit_capacity > 128) {
      // Beyond 128 bits the words live on the heap, rounded up to whole 32-bit words: 256 bits
      // take 8 words, 32 bytes.
      write_at<void*>(table, row_map_at::bits_pointer, test_heap::alloc(static_cast<std::size_t>(bit_capacity + 31) / 32 * 4));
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
                                     ? read_at<const unsigned char*>(table, row_map_at::bits_pointer)
                                     : table + row_map_at::inline_bits;
    // Bit i lives in word i / 32 at shift i % 32; for example, bit 129 is bit 1 of the word at
    // byte 16.
    return (read_at<std::uint32_t>(words, static_cast<std::size_t>(i / 32) * 4) >> (i % 32)) & 1;
  }

  void* row(int i) { return &rows[i]; }

  // Every name reachable through the bucket chains, as the engine's hashed lookup walks them.
  void* hashed_find(engine_name name) const {
    const std::int32_t count = field(row_map_at::bucket_count);
    const std::int32_t bucket = row_map_bucket(name, count);
    // The 0xFFFFFFFF empty marker becomes -1 here, which ends the walk at once.
    std::int32_t i = count > 1 ? static_cast<std::int32_t>(buckets[bucket]) : field(row_map_at::inline_head);
    // The guard stops the walk if a chain loops back on itself.
    for (int guard = 0; i >= 0 && guard < 1000; ++guard) {
      const unsigned char* slot = slots() + static_cast<std::size_t>(i) * row_map_slot_size;
      // A slot whose bucket field differs from the bucket being walked ends the search rather than
      // being followed.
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
  // Names 1 and 16 are inserted second and third-from-first, so bucket 1 ends up pointing at slot
  // 1.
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
  // Only the slot array from shape() is live: four inserts into four slots need no growth.
  EXPECT_EQ(test_heap::live().size(), 1u);
}

TEST_F(RowMap, FindTakesTheLowestAllocatedSlotAndIgnoresFreedOnes) {
  shape(4);
  char reason[reason_size];
  // Slots 0 and 2 both hold name 9 and slot 1 holds name 5.
  for (int i = 0; i < 3; ++i) row_map_insert(table, name_of(i == 1 ? 5 : 9), row(i), reason, test_heap::allocator());
  EXPECT_EQ(row_map_find(table, name_of(9)), row(0));
  // Clearing bit 0 of the first inline byte marks slot 0 unallocated, so the duplicate in slot 2
  // is found instead.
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
  // The third insert into two slots grows the array to 2 + 16 = 18.
  EXPECT_EQ(field(row_map_at::slot_capacity), 18);
  EXPECT_NE(slots(), first);
  // The old array is no longer live, leaving the new one as the single block.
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
  // Rows 0 to 129 set bits 128 and 129, which are bits 0 and 1 of heap word 4 (byte 16), giving 3.
  EXPECT_EQ(read_at<std::uint32_t>(read_at<const void*>(table, row_map_at::bits_pointer), 16), 3u);
  // The sixteen bytes checked are expected to hold the inline bits, which stay zero once the bits
  // live on the heap.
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
  // With one bucket every slot records bucket 0.
  EXPECT_EQ(read_at<std::int32_t>(slots() + row_map_slot_size, row_slot_at::bucket), 0);
  EXPECT_EQ(hashed_find(name_of(0x12345678)), row(0));
}

// Rows removed as the engine removes them leave their slots on the free list; an insert takes
// the newest first, and the map's slots, bits and counts stay what they were.
TEST_F(RowMap, AnInsertTakesTheFreeListsFirstSlot) {
  shape(8);
  char reason[reason_size] = "";
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(row_map_insert(table, name_of(10 + i), row(i), reason, test_heap::allocator()));
  // Removing 1, then 4, then 2 leaves a free list headed by the newest, 2, then 4, then 1.
  for (int removed : {1, 4, 2}) {
    engine_change change;
    ASSERT_TRUE(row_map_remove(table, removed, reason, change)) << reason;
    // Committing the change is what makes the removal stand; both lookups must then miss the
    // removed name.
    change_commit(change, test_heap::allocator());
    EXPECT_EQ(hashed_find(name_of(10 + removed)), nullptr);
    EXPECT_EQ(row_map_find(table, name_of(10 + removed)), nullptr);
  }
  EXPECT_EQ(field(row_map_at::free_slots), 3);
  EXPECT_EQ(field(row_map_at::first_free), 2);
  for (int i : {0, 3, 5}) EXPECT_EQ(hashed_find(name_of(10 + i)), row(i)) << i;
  const struct {
    int slot, first_after, free_after;
  } takes[] = {{2, 4, 2}, {4, 1, 1}, {1, -1, 0}, {6, -1, 0}};
  for (int n = 0; n < 4; ++n) {
    ASSERT_TRUE(row_map_insert(table, name_of(50 + n), row(10 + n), reason, test_heap::allocator())) << reason;
    EXPECT_EQ(row_map_index(table, name_of(50 + n)), takes[n].slot) << n;
    EXPECT_EQ(field(row_map_at::first_free), takes[n].first_after) << n;
    EXPECT_EQ(field(row_map_at::free_slots), takes[n].free_after) << n;
    if (takes[n].free_after > 0) {
      // The new head of the free list must have no previous slot.
      EXPECT_EQ(read_at<std::int32_t>(slots() + takes[n].first_after * row_map_slot_size, free_slot_at::previous), -1);
    }
    EXPECT_EQ(hashed_find(name_of(50 + n)), row(10 + n)) << n;
  }
  // Six inserts, three removals and four more inserts give seven slots, with bits 0 to 6 all set
  // again.
  EXPECT_EQ(field(row_map_at::slot_count), 7);
  EXPECT_EQ(field(row_map_at::bits_in_use), 7);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(bit(i)) << i;
}

// The allocation bits grow as the engine's bit arrays grow: 128 inline, then whole 32-bit words
// on the heap with the engine's slack; the words move with their bits, the old heap words are
// given back once the change stands.
TEST_F(RowMap, FullAllocationBitsGrowAsTheEnginesDo) {
  EXPECT_EQ(row_map_bit_capacity_for(1), 128);
  EXPECT_EQ(row_map_bit_capacity_for(128), 128);
  // 129 bits need 5 words; with the growth of 1 + 16 words the capacity is 22 words, 704 bits. 161
  // bits need 6 words and grow to 6 + 2 + 16.
  EXPECT_EQ(row_map_bit_capacity_for(129), (5 + 1 + 16) * 32);
  EXPECT_EQ(row_map_bit_capacity_for(161), (6 + 2 + 16) * 32);
  // Each case fills the map to its bit capacity; inserting one more row needs one more bit, so the
  // expected growth equals row_map_bit_capacity_for(rows + 1), for example 128 rows grow to 704.
  const struct {
    const char* what;
    std::int32_t rows, bit_capacity, grown;
  } cases[] = {
      {"no bits yet", 0, 0, 128},
      {"inline, full", 128, 128, 704},
      {"heap, full", 160, 160, 768},
      {"heap, one word", 704, 704, (23 + 8 + 16) * 32},
  };
  for (const auto& c : cases) {
    // SetUp is called again so each case starts with a fresh heap record, and the table is zeroed
    // so no field carries over from the case before.
    SetUp();
    std::memset(table, 0, sizeof table);
    // The slot array gets 16 spare slots so only the bits grow; the bit capacity is then
    // overwritten with the case's value, which is 0 for the first case.
    shape(c.rows + 16, c.bit_capacity > 128 ? c.bit_capacity : 128);
    set(row_map_at::bit_capacity, c.bit_capacity);
    char reason[reason_size] = "";
    for (int i = 0; i < c.rows; ++i) {
      ASSERT_TRUE(row_map_insert(table, name_of(1000 + i), row(i % 64), reason, test_heap::allocator())) << c.what << i;
    }
    void* old_words = c.bit_capacity > 128 ? read_at<void*>(table, row_map_at::bits_pointer) : nullptr;
    ASSERT_TRUE(row_map_insert(table, name_of(7), row(1), reason, test_heap::allocator())) << c.what << reason;
    EXPECT_EQ(field(row_map_at::bit_capacity), c.grown) << c.what;
    EXPECT_EQ(c.grown % 32, 0) << c.what;
    for (int i = 0; i <= c.rows; ++i) ASSERT_TRUE(bit(i)) << c.what << " bit " << i;
    EXPECT_FALSE(bit(c.rows + 1)) << c.what;
    EXPECT_EQ(hashed_find(name_of(7)), row(1)) << c.what;
    EXPECT_EQ(hashed_find(name_of(1000)), c.rows ? row(0) : nullptr) << c.what;
    if (c.grown > 128) EXPECT_NE(read_at<void*>(table, row_map_at::bits_pointer), nullptr) << c.what;
    if (c.grown > 128) EXPECT_EQ(test_heap::live().count(read_at<void*>(table, row_map_at::bits_pointer)), 1u) << c.what;
    if (old_words) EXPECT_EQ(test_heap::live().count(old_words), 0u) << c.what << ": the old words are given back";
    // Only the slot array is live, plus the heap words once the capacity passes 128.
    EXPECT_EQ(test_heap::live().size(), c.grown > 128 ? 2u : 1u) << c.what;
  }
}

TEST_F(RowMap, RemovingUnlinksTheSlotFromItsChainWhereverItStands) {
  // Inserting 20 to 23 gives the chain 3, 2, 1, 0.
  shape(8, 128, 1);  // one bucket: every slot in one chain, the newest at its head
  char reason[reason_size] = "";
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(row_map_insert(table, name_of(20 + i), row(i), reason, test_heap::allocator()));
  for (int removed : {3, 0, 2}) {  // the head, the tail, one in between
    engine_change change;
    ASSERT_TRUE(row_map_remove(table, removed, reason, change)) << reason;
    change_commit(change, test_heap::allocator());
    EXPECT_FALSE(bit(removed));
    for (int i = 0; i < 4; ++i) {
      // A row counts as gone if it was removed now or in an earlier pass: 3 first, then 0, then 2.
      const bool gone = i == removed || (removed != 3 && i == 3) || (removed == 2 && i == 0);
      EXPECT_EQ(hashed_find(name_of(20 + i)), gone ? nullptr : row(i)) << removed << " " << i;
    }
  }
  // A slot the chain does not lead to is refused, and nothing changes.
  write_at<std::int32_t>(slots() + row_map_slot_size, row_slot_at::bucket, 0);
  set(row_map_at::inline_head, -1);
  unsigned char before[128];
  std::memcpy(before, table, sizeof before);
  engine_change change;
  EXPECT_FALSE(row_map_remove(table, 1, reason, change));
  EXPECT_STREQ(reason, "the row map's bucket 0 does not lead to slot 1");
  // The refused change is undone, and the first 128 bytes must match the copy taken before the
  // attempt.
  change_undo(change, test_heap::allocator());
  EXPECT_EQ(std::memcmp(before, table, sizeof before), 0);
}

TEST_F(RowMap, RefusalsChangeNothing) {
  struct {
    const char* what;
    std::int32_t first_free;
    std::int32_t rows, bit_capacity, capacity;
    bool failing;
    const char* reason;
  } cases[] = {
      {"a free list that leads to a slot in use", 0, 3, 128, 8, false,
       "the row map's free list does not hold (its first free slot is 0)"},
      {"a free list that leads past the slots", 9, 3, 128, 8, false,
       "the row map's free list does not hold (its first free slot is 9)"},
      {"no memory to grow the slots", -2, 3, 128, 3, true, "out of memory"},
      {"no memory to grow the bits", -2, 160, 160, 170, true, "out of memory"},
  };
  for (auto c : cases) {
    SetUp();
    std::memset(table, 0, sizeof table);
    shape(c.capacity, c.bit_capacity);
    char reason[reason_size] = "";
    for (int i = 0; i < c.rows; ++i) {
      ASSERT_TRUE(row_map_insert(table, name_of(i + 1), row(i % 64), reason, test_heap::allocator()));
    }
    if (c.first_free != -2) {
      set(row_map_at::free_slots, 1);
      set(row_map_at::first_free, c.first_free);
    }
    const std::size_t blocks = test_heap::live().size();
    unsigned char before[128];
    std::memcpy(before, table, sizeof before);
    // The first three slots are in use in every case, so they are what an insert could disturb.
    std::vector<unsigned char> slots_before(slots(), slots() + 3 * row_map_slot_size);
    std::vector<std::uint32_t> heads_before(std::begin(buckets), std::end(buckets));
    test_heap::failing() = c.failing;
    EXPECT_FALSE(row_map_insert(table, name_of(50), row(9), reason, test_heap::allocator())) << c.what;
    EXPECT_STREQ(reason, c.reason) << c.what;
    EXPECT_EQ(std::memcmp(before, table, sizeof before), 0) << c.what;
    EXPECT_EQ(std::vector<unsigned char>(slots(), slots() + 3 * row_map_slot_size), slots_before) << c.what;
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(buckets), std::end(buckets)), heads_before) << c.what;
    // A refused insert must leave no new block live and must not free any old one.
    EXPECT_EQ(test_heap::live().size(), blocks) << c.what;
  }
}

}  // namespace
}  // namespace quellix
