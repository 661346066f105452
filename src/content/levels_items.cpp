/*
 * Finds and removes items in the levels subsystem's array, read in place at fixed offsets. Find
 * scans linearly for the 16 key bytes. Remove shifts the later items up through `change` and
 * lowers the count.
 */
#include "content/levels_items.h"

#include <cstring>

#include "content/engine_memory.h"

namespace quellix {

void* levels_item_find(const void* subsystem, const unsigned char key[16]) {
  auto items = read_at<unsigned char*>(subsystem, levels_subsystem_at::items);
  const std::int32_t count = read_at<std::int32_t>(subsystem, levels_subsystem_at::item_count);
  for (std::int32_t i = 0; i < count; ++i) {
    unsigned char* item = items + static_cast<std::size_t>(i) * levels_item_size;
    if (std::memcmp(item, key, 16) == 0) return item;
  }
  return nullptr;
}

bool levels_item_remove(void* subsystem, void* item, engine_change& change) {
  auto items = read_at<unsigned char*>(subsystem, levels_subsystem_at::items);
  const std::int32_t count = read_at<std::int32_t>(subsystem, levels_subsystem_at::item_count);
  // The index comes from the byte distance; an item 664 bytes past `items` is index 2.
  const auto index = static_cast<std::int32_t>((static_cast<unsigned char*>(item) - items) / levels_item_size);
  // With count 5 and index 2, the two later items take 664 bytes.
  const std::size_t after = static_cast<std::size_t>(count - index - 1) * levels_item_size;
  // The last item has nothing to move, and a failed write returns before the count changes.
  if (after > 0 && !change_write_span(change, item, static_cast<unsigned char*>(item) + levels_item_size, after)) {
    return false;
  }
  change_write_at<std::int32_t>(change, subsystem, levels_subsystem_at::item_count, count - 1);
  return true;
}

}  // namespace quellix
