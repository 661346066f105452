/*
 * Makes one row map insert and one campaign list append under a single engine_change, then undoes
 * it. The test checks that change_undo restores the table and list blocks, the contents of their
 * arrays and the count of live test_heap blocks. Afterwards, an insert under a second change that
 * is committed can be found with row_map_find and leaves no extra block behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "content/campaign_list.h"
#include "content/engine_change.h"
#include "content/row_map.h"
#include "tests/content/test_allocator.h"

namespace quellix {
namespace {

// A row map insert and a campaign list append made as one change, the list growing and the map
// growing, then undone: every byte the engine holds is as it was and no block is left over.
TEST(EngineChange, AnUndoneChangePutsBackEveryByteAndEveryBlock) {
  for (bool grow : {false, true}) {
    test_heap::reset();
    alignas(16) unsigned char table[128] = {};
    alignas(16) unsigned char list[80] = {};
    // Capacity 2 holds the two setup rows exactly, so the change's third insert and append must
    // grow both arrays; capacity 8 never grows.
    const std::int32_t capacity = grow ? 2 : 8;
    void* slots = test_heap::alloc(static_cast<std::size_t>(capacity) * row_map_slot_size);
    void* handles = test_heap::alloc(static_cast<std::size_t>(capacity) * campaign_handle_size);
    write_at<void*>(table, row_map_at::slots, slots);
    write_at<std::int32_t>(table, row_map_at::slot_capacity, capacity);
    // These fields make an empty map: no slots in use, 128 bits of capacity and one bucket whose
    // head is stored inline as -1.
    write_at<std::int32_t>(table, row_map_at::bit_capacity, 128);
    write_at<std::int32_t>(table, row_map_at::bucket_count, 1);
    write_at<std::int32_t>(table, row_map_at::inline_head, -1);
    write_at<void*>(list, campaign_at::handles, handles);
    write_at<std::int32_t>(list, campaign_at::capacity, capacity);
    char reason[reason_size];
    int rows[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(row_map_insert(table, {std::uint32_t(i + 1), 0}, &rows[i], reason, test_heap::allocator()));
      ASSERT_TRUE(campaign_list_append(list, table, {std::uint32_t(i + 1), 0}, reason, test_heap::allocator()));
    }
    // The setup inserts may have moved the arrays, so the snapshot rereads both pointers and takes
    // its lengths from the current slot capacity.
    slots = read_at<void*>(table, row_map_at::slots);
    handles = read_at<void*>(list, campaign_at::handles);
    const std::int32_t now = read_at<std::int32_t>(table, row_map_at::slot_capacity);
    const std::vector<unsigned char> table_before(table, table + sizeof table), list_before(list, list + sizeof list);
    const std::vector<unsigned char> slots_before(static_cast<unsigned char*>(slots),
                                                  static_cast<unsigned char*>(slots) + now * row_map_slot_size);
    const std::vector<unsigned char> handles_before(static_cast<unsigned char*>(handles),
                                                    static_cast<unsigned char*>(handles) + now * campaign_handle_size);
    const std::size_t blocks = test_heap::live().size();

    engine_change change;
    int added;
    ASSERT_TRUE(row_map_insert(table, {9, 0}, &added, reason, test_heap::allocator(), change));
    ASSERT_TRUE(campaign_list_append(list, table, {9, 0}, reason, test_heap::allocator(), change));
    EXPECT_EQ(read_at<std::int32_t>(table, row_map_at::slot_count), 3);
    // Under a change the array a grown one replaces is not freed yet, so in the growing case two
    // extra blocks stay live until commit or undo.
    EXPECT_EQ(test_heap::live().size(), blocks + (grow ? 2 : 0)) << "the old arrays wait for the change to stand";
    // Undo has to restore every byte, the array pointers included, which is why the old arrays had
    // to be kept.
    change_undo(change, test_heap::allocator());

    EXPECT_EQ(std::vector<unsigned char>(table, table + sizeof table), table_before) << grow;
    EXPECT_EQ(std::vector<unsigned char>(list, list + sizeof list), list_before) << grow;
    EXPECT_EQ(std::memcmp(slots, slots_before.data(), slots_before.size()), 0) << grow;
    EXPECT_EQ(std::memcmp(handles, handles_before.data(), handles_before.size()), 0) << grow;
    EXPECT_EQ(test_heap::live().size(), blocks) << grow;
    EXPECT_EQ(test_heap::bad_frees(), 0) << grow;

    engine_change kept;
    ASSERT_TRUE(row_map_insert(table, {9, 0}, &added, reason, test_heap::allocator(), kept));
    // Committing frees what the change held back, so the live block count comes back to its value
    // before the change.
    change_commit(kept, test_heap::allocator());
    EXPECT_EQ(row_map_find(table, {9, 0}), &added);
    EXPECT_EQ(test_heap::live().size(), blocks) << "a grown array replaces the old one";
    EXPECT_EQ(test_heap::bad_frees(), 0) << grow;
  }
  test_heap::reset();
}

}  // namespace
}  // namespace quellix
