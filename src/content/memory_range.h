// What a run of bytes at an address a script handed over is, as the memory manager describes
// it. It describes memory region by region, and one run of bytes may span several regions:
// each must allow the access, with no gap between them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellix {

// One region as the memory manager reports it for an address inside it.
struct memory_region {
  std::uintptr_t base = 0;
  std::size_t size = 0;
  bool readable = false;  // committed and readable
  bool writable = false;  // committed, readable and writable
  bool image_constant = false;  // read-only data or code of a loaded module's image
};

// Describes the region holding `address`; false when the memory manager knows nothing there.
using region_query = bool (*)(std::uintptr_t address, memory_region* out);

// True when every byte of [address, address + length) lies in readable (writable) regions.
bool range_is_readable(std::uintptr_t address, std::size_t length, region_query query);
bool range_is_writable(std::uintptr_t address, std::size_t length, region_query query);

// True when the 8 bytes at `address` lie in a loaded module's read-only image: where a class's
// table of functions lives, and where no heap block, freed or not, ever does.
bool is_image_constant(std::uintptr_t address, region_query query);

}  // namespace quellix
