/*
 * Checks range_is_writable against a made-up address space, given as a table of cases: every
 * region a range touches must be known and usable. A second test makes the walk stop when a query
 * answers with a region that does not hold the asked address. query stands in for the region
 * lookup: it reads the global space and logs each address it is asked in asked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "content/writable_range.h"

namespace {

// A made-up address space: regions in order; addresses outside them are unknown.
std::vector<memory_region> space;
std::vector<std::uintptr_t> asked;

bool query(std::uintptr_t address, memory_region* out) {
  asked.push_back(address);
  for (const memory_region& r : space) {
    // Subtracting base rather than adding base and size keeps the top region in range: base
    // UINTPTR_MAX - 0xfff plus size 0x1000 would wrap to zero.
    if (address >= r.base && address - r.base < r.size) {
      *out = r;
      return true;
    }
  }
  return false;
}

TEST(WritableRange, EveryRegionTheRangeTouchesMustBeUsable) {
  struct {
    const char* what;
    std::vector<memory_region> regions;
    std::uintptr_t address;
    std::size_t length;
    bool writable;
  } cases[] = {
      {"inside one region", {{0x1000, 0x1000, true}}, 0x1100, 0x80, true},
      {"up to the region's last byte", {{0x1000, 0x1000, true}}, 0x1f80, 0x80, true},
      {"across two usable regions", {{0x1000, 0x1000, true}, {0x2000, 0x1000, true}}, 0x1fc0, 0x80, true},
      {"across three", {{0x1000, 0x1000, true}, {0x2000, 0x1000, true}, {0x3000, 0x1000, true}}, 0x1ff0, 0x1020, true},
      {"ends past a region that stops short", {{0x1000, 0x1000, true}}, 0x1fc0, 0x80, false},
      {"runs into an unusable region", {{0x1000, 0x1000, true}, {0x2000, 0x1000, false}}, 0x1fc0, 0x80, false},
      {"starts in an unusable region", {{0x1000, 0x1000, false}, {0x2000, 0x1000, true}}, 0x1fc0, 0x80, false},
      {"unknown memory", {{0x1000, 0x1000, true}}, 0x8000, 0x10, false},
      {"the zero page", {{0x10000, 0x1000, true}}, 0x40, 0x10, false},
      {"past the top of the address space", {{UINTPTR_MAX - 0xfff, 0x1000, true}}, UINTPTR_MAX - 0x7, 0x10, false},
      {"nothing to touch", {}, 0x40, 0, true},
  };
  for (auto& c : cases) {
    // space is shared with query, so each case replaces it before the call.
    space = c.regions;
    EXPECT_EQ(range_is_writable(c.address, c.length, query), c.writable) << c.what;
  }
}

TEST(WritableRange, AReportThatDoesNotHoldTheAddressEndsTheWalk) {
  // A query that keeps answering with a region behind the address would never finish.
  auto stale = [](std::uintptr_t, memory_region* out) {
    *out = {0x1000, 0x1000, true};
    return true;
  };
  EXPECT_FALSE(range_is_writable(0x1f00, 0x200, stale));
  asked.clear();
  space = {{0x1000, 0x1000, true}, {0x2000, 0x1000, true}};
  EXPECT_TRUE(range_is_writable(0x1f00, 0x200, query));
  // The walk asks about the start, then the first address past the region it got. 0x1f00 lies in
  // 0x1000 to 0x1fff, so the next ask is 0x2000, whose region reaches past the range's end at
  // 0x2100.
  EXPECT_EQ(asked, (std::vector<std::uintptr_t>{0x1f00, 0x2000}));
}

}  // namespace
