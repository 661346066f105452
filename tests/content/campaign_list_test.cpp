/*
 * Tests campaign list index, append and move on an 80-byte block laid out at the campaign_at
 * offsets. The block's handle array comes from test_heap, so every allocation and free is tracked.
 * A handle is 16 bytes: a table pointer at 0 and an engine_name at 8, and the tests name a handle
 * by that name's low word. bytes() snapshots the block and the whole handle array, so a failing
 * call can be shown to change nothing. TearDown fails any test that freed a block wrongly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/campaign_list.h"
#include "tests/content/test_allocator.h"

namespace quellix {
namespace {

// b40 is the filler the move tests pass; a move fails with no_filler when no handle in the list
// carries that name.
constexpr engine_name b40 = {40, 0};
int table_a, table_b;

// The object that holds a campaign list, with handles named by small numbers.
struct CampaignList : testing::Test {
  alignas(16) unsigned char list[80] = {};

  void SetUp() override { test_heap::reset(); }
  void TearDown() override {
    EXPECT_EQ(test_heap::bad_frees(), 0);
    test_heap::reset();
  }

  // Only names.size() handles are written; the slots up to capacity are allocated but left as they
  // are.
  void fill(std::vector<std::uint32_t> names, std::int32_t capacity) {
    auto* handles = static_cast<unsigned char*>(test_heap::alloc(capacity * campaign_handle_size));
    for (std::size_t i = 0; i < names.size(); ++i) {
      write_at<const void*>(handles + i * 16, 0, &table_a);
      write_at<engine_name>(handles + i * 16, 8, name_of(names[i]));
    }
    write_at<void*>(list, campaign_at::handles, handles);
    write_at<std::int32_t>(list, campaign_at::count, static_cast<std::int32_t>(names.size()));
    write_at<std::int32_t>(list, campaign_at::capacity, capacity);
  }
  std::int32_t count() const { return read_at<std::int32_t>(list, campaign_at::count); }
  std::int32_t capacity() const { return read_at<std::int32_t>(list, campaign_at::capacity); }
  unsigned char* handles() const { return read_at<unsigned char*>(list, campaign_at::handles); }
  std::vector<std::uint32_t> names() const {
    std::vector<std::uint32_t> out;
    for (std::int32_t i = 0; i < count(); ++i) out.push_back(read_at<engine_name>(handles() + i * 16, 8).low);
    return out;
  }
  std::string bytes() const {
    return std::string(reinterpret_cast<const char*>(list), sizeof list) +
           std::string(reinterpret_cast<const char*>(handles()), static_cast<std::size_t>(capacity()) * 16);
  }
};

TEST_F(CampaignList, IndexFindsTheFirstHandleByNameAlone) {
  fill({7, 40, 9, 40}, 4);
  EXPECT_EQ(campaign_list_index(list, b40), 1);
  EXPECT_EQ(campaign_list_index(list, name_of(9)), 2);
  // The same low word with a different second word finds nothing, so the search compares the whole
  // name.
  EXPECT_EQ(campaign_list_index(list, name_of(9, 1)), -1);
  EXPECT_EQ(campaign_list_index(list, name_of(8)), -1);
}

TEST_F(CampaignList, AppendStoresTheHandleOnceAndGrowsBySixteen) {
  fill({1, 2}, 2);
  void* first = handles();
  char reason[reason_size] = "";
  ASSERT_TRUE(campaign_list_append(list, &table_b, name_of(3), reason, test_heap::allocator()));
  // Two full slots and one more handle make the capacity grow by sixteen, from 2 to 18, and the
  // old array is freed.
  EXPECT_EQ(capacity(), 18);
  EXPECT_EQ(test_heap::live().count(first), 0u);
  EXPECT_EQ(names(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(read_at<const void*>(handles() + 32, 0), &table_b);
  const std::string before = bytes();
  // Name 2 is already there, so the append succeeds without changing a byte or allocating.
  ASSERT_TRUE(campaign_list_append(list, &table_b, name_of(2), reason, test_heap::allocator()));
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(test_heap::live().size(), 1u);
}

TEST_F(CampaignList, AppendWithoutMemoryChangesNothing) {
  fill({1, 2}, 2);
  const std::string before = bytes();
  test_heap::failing() = true;
  char reason[reason_size] = "";
  EXPECT_FALSE(campaign_list_append(list, &table_a, name_of(3), reason, test_heap::allocator()));
  EXPECT_STREQ(reason, "out of memory");
  EXPECT_EQ(bytes(), before);
}

TEST_F(CampaignList, MoveInsideTheListSwapsTwoHandles) {
  fill({0, 1, 2, 3, 4, 5, 6, 7, 8, 99, 10, 11}, 12);
  // Moving index 9 to index 2 swaps the two handles: 99 and 2 trade places and every other handle
  // stays.
  ASSERT_EQ(campaign_list_move(list, 9, 2, b40, test_heap::allocator()), campaign_move::moved);
  EXPECT_EQ(names(), (std::vector<std::uint32_t>{0, 1, 99, 3, 4, 5, 6, 7, 8, 2, 10, 11}));
}

TEST_F(CampaignList, MovePastTheEndPadsWithTheFillerAndGrowsToExactlyTheTarget) {
  fill({1, 2, 40, 4, 5, 6, 7, 8, 9, 77}, 10);
  // Target 14 lies past ten handles. The handle at 9 (77) goes to 14, indexes 9 to 13 take the
  // filler 40, and count and capacity both become exactly 15.
  ASSERT_EQ(campaign_list_move(list, 9, 14, b40, test_heap::allocator()), campaign_move::moved);
  EXPECT_EQ(names(), (std::vector<std::uint32_t>{1, 2, 40, 4, 5, 6, 7, 8, 9, 40, 40, 40, 40, 40, 77}));
  EXPECT_EQ(capacity(), 15);
  EXPECT_EQ(test_heap::live().size(), 1u);
  // Room enough: the array stays.
  void* array = handles();
  ASSERT_EQ(campaign_list_move(list, 14, 14, b40, test_heap::allocator()), campaign_move::moved);
  fill({40, 5}, 8);
  array = handles();
  // Index 1 to 4 needs five slots of the eight there are, so the array is reused in place and
  // padded with the filler.
  ASSERT_EQ(campaign_list_move(list, 1, 4, b40, test_heap::allocator()), campaign_move::moved);
  EXPECT_EQ(handles(), array);
  EXPECT_EQ(capacity(), 8);
  EXPECT_EQ(names(), (std::vector<std::uint32_t>{40, 40, 40, 40, 5}));
}

TEST_F(CampaignList, MoveFailuresLeaveTheListAsItWas) {
  struct {
    std::vector<std::uint32_t> names;
    bool failing;
    campaign_move result;
  } cases[] = {
      {{1, 2, 3}, false, campaign_move::no_filler},
      {{1, 40, 3}, true, campaign_move::out_of_memory},
  };
  for (auto& c : cases) {
    test_heap::reset();
    fill(c.names, 3);
    const std::string before = bytes();
    test_heap::failing() = c.failing;
    // Target 6 is past three handles. With no 40 in the list there is no filler; with one, the
    // growth fails inside test_heap.
    EXPECT_EQ(campaign_list_move(list, 0, 6, b40, test_heap::allocator()), c.result);
    EXPECT_EQ(bytes(), before);
  }
}

}  // namespace
}  // namespace quellix
