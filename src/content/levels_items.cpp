#include "content/levels_items.h"

#include <cstring>

#include "content/engine_memory.h"

void* levels_item_find(const void* subsystem, const unsigned char key[16]) {
  auto items = read_at<unsigned char*>(subsystem, levels_subsystem_at::items);
  const std::int32_t count = read_at<std::int32_t>(subsystem, levels_subsystem_at::item_count);
  for (std::int32_t i = 0; i < count; ++i) {
    unsigned char* item = items + static_cast<std::size_t>(i) * levels_item_size;
    if (std::memcmp(item, key, 16) == 0) return item;
  }
  return nullptr;
}
