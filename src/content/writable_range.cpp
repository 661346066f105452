#include "content/writable_range.h"

bool range_is_writable(std::uintptr_t address, std::size_t length, region_query query) {
  if (length == 0) return true;
  if (address + length < address) return false;  // runs past the end of the address space
  const std::uintptr_t end = address + length;
  for (std::uintptr_t at = address; at < end;) {
    memory_region region;
    if (!query(at, &region) || !region.usable) return false;
    const std::uintptr_t region_end = region.base + region.size;
    // A report that does not hold `at` would walk on the spot: no answer is no permission.
    if (region.base > at || region_end <= at) return false;
    at = region_end;
  }
  return true;
}
