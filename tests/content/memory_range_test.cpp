/*
 * Drives range_is_writable, range_is_readable and is_image_constant with query, a lookup over a
 * list of regions that records each address it is asked about. The cases fix how the range is
 * walked region by region. Every region the range touches must allow the access. Unknown memory
 * fails, and so does a range whose end would pass the top of the address space. A zero length
 * passes even with no regions. A query whose answer does not contain the address must end the
 * walk.
 */
#include <gtest/gtest.h>

#include <vector>

#include "content/memory_range.h"

namespace quellix {
namespace {

// A made-up address space: regions in order; addresses outside them are unknown.
std::vector<memory_region> space;
std::vector<std::uintptr_t> asked;

bool query(std::uintptr_t address, memory_region* out) {
  asked.push_back(address);
  for (const memory_region& r : space) {
    // Written as address - base < size, so a region that ends at the top of the address space does
    // not overflow base + size.
    if (address >= r.base && address - r.base < r.size) {
      *out = r;
      return true;
    }
  }
  return false;
}

TEST(MemoryRange, EveryRegionAWriteTouchesMustBeWritable) {
  struct {
    const char* what;
    std::vector<memory_region> regions;
    std::uintptr_t address;
    std::size_t length;
    bool writable;
  } cases[] = {
      {"inside one region", {{0x1000, 0x1000, true, true}}, 0x1100, 0x80, true},
      {"up to the region's last byte", {{0x1000, 0x1000, true, true}}, 0x1f80, 0x80, true},
      {"across two usable regions", {{0x1000, 0x1000, true, true}, {0x2000, 0x1000, true, true}}, 0x1fc0, 0x80, true},
      {"across three", {{0x1000, 0x1000, true, true}, {0x2000, 0x1000, true, true}, {0x3000, 0x1000, true, true}}, 0x1ff0, 0x1020, true},
      {"ends past a region that stops short", {{0x1000, 0x1000, true, true}}, 0x1fc0, 0x80, false},
      {"runs into an unusable region", {{0x1000, 0x1000, true, true}, {0x2000, 0x1000, false, false}}, 0x1fc0, 0x80, false},
      {"starts in an unusable region", {{0x1000, 0x1000, false, false}, {0x2000, 0x1000, true, true}}, 0x1fc0, 0x80, false},
      {"unknown memory", {{0x1000, 0x1000, true, true}}, 0x8000, 0x10, false},
      {"the zero page", {{0x10000, 0x1000, true, true}}, 0x40, 0x10, false},
      {"past the top of the address space", {{UINTPTR_MAX - 0xfff, 0x1000, true, true}}, UINTPTR_MAX - 0x7, 0x10, false},
      {"nothing to touch", {}, 0x40, 0, true},
  };
  for (auto& c : cases) {
    space = c.regions;
    EXPECT_EQ(range_is_writable(c.address, c.length, query), c.writable) << c.what;
  }
}

TEST(MemoryRange, AReportThatDoesNotHoldTheAddressEndsTheWalk) {
  // A query that keeps answering with a region behind the address would never finish.
  auto stale = [](std::uintptr_t, memory_region* out) {
    *out = {0x1000, 0x1000, true, true};
    return true;
  };
  // The stale answer never covers 0x2000, where the range goes on, so the walk has to refuse
  // rather than ask forever.
  EXPECT_FALSE(range_is_writable(0x1f00, 0x200, stale));
  asked.clear();
  space = {{0x1000, 0x1000, true, true}, {0x2000, 0x1000, true, true}};
  EXPECT_TRUE(range_is_writable(0x1f00, 0x200, query));
  // Only the start and the base of the next region are asked for: one query for each region.
  EXPECT_EQ(asked, (std::vector<std::uintptr_t>{0x1f00, 0x2000}));
}

// Readable and writable are told apart, and an image's constants from everything else: the
// header check of an object leans on them.
TEST(MemoryRange, ReadingWritingAndImageConstants) {
  // Each region gives base and size, then whether it is readable, writable and part of an image.
  space = {{0x1000, 0x1000, true, true, false},    // heap
           {0x2000, 0x1000, true, false, true},    // an image's read-only data
           {0x3000, 0x1000, true, false, false},   // read-only, not an image
           {0x4000, 0x1000, true, true, false}};   // heap again
  struct {
    const char* what;
    std::uintptr_t address;
    std::size_t length;
    bool readable, writable, constant;
  } cases[] = {
      {"heap", 0x1100, 16, true, true, false},
      {"image constants", 0x2100, 8, true, false, true},
      {"read-only mapping", 0x3100, 8, true, false, false},
      {"heap into constants", 0x1ff8, 16, true, false, false},
      {"constants into read-only", 0x2ff8, 16, true, false, false},
      {"a constant not aligned", 0x2104, 8, true, false, false},
      {"the last 8 bytes of an image's constants", 0x2ff8, 8, true, false, true},
      {"nowhere", 0x9000, 8, false, false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(range_is_readable(c.address, c.length, query), c.readable) << c.what;
    EXPECT_EQ(range_is_writable(c.address, c.length, query), c.writable) << c.what;
    // is_image_constant takes no length, so only the 8-byte cases check it; 0x2104 fails because
    // it is not 8-byte aligned.
    if (c.length == 8) {
      EXPECT_EQ(is_image_constant(c.address, query), c.constant) << c.what;
    }
  }
}

}  // namespace
}  // namespace quellix
