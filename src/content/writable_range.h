// Whether a run of bytes at an address a script handed over lies wholly in memory the module
// may read and write. The memory manager describes memory region by region, and one run of
// bytes may span several regions: each must be usable, with no gap between them.
#pragma once

#include <cstddef>
#include <cstdint>

// One region as the memory manager reports it for an address inside it.
struct memory_region {
  std::uintptr_t base = 0;
  std::size_t size = 0;
  bool usable = false;  // committed, readable and writable
};

// Describes the region holding `address`; false when the memory manager knows nothing there.
using region_query = bool (*)(std::uintptr_t address, memory_region* out);

// True when every byte of [address, address + length) lies in usable regions.
bool range_is_writable(std::uintptr_t address, std::size_t length, region_query query);
