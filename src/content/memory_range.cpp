#include "content/memory_range.h"

namespace quellix {
namespace {

bool range_allows(std::uintptr_t address, std::size_t length, region_query query, bool memory_region::*access) {
  if (length == 0) return true;
  if (address + length < address) return false;  // runs past the end of the address space
  const std::uintptr_t end = address + length;
  for (std::uintptr_t at = address; at < end;) {
    memory_region region;
    if (!query(at, &region) || !(region.*access)) return false;
    const std::uintptr_t region_end = region.base + region.size;
    // A report that does not hold `at` would walk on the spot: no answer is no permission.
    if (region.base > at || region_end <= at) return false;
    at = region_end;
  }
  return true;
}

}  // namespace

bool range_is_readable(std::uintptr_t address, std::size_t length, region_query query) {
  return range_allows(address, length, query, &memory_region::readable);
}

bool range_is_writable(std::uintptr_t address, std::size_t length, region_query query) {
  return range_allows(address, length, query, &memory_region::writable);
}

bool is_image_constant(std::uintptr_t address, region_query query) {
  if (address % 8 != 0) return false;
  return range_allows(address, 8, query, &memory_region::image_constant);
}

}  // namespace quellix
