// The frontend levels subsystem's items: one per campaign row it knows, found by key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "content/engine_change.h"

namespace quellix {

namespace levels_subsystem_at {
constexpr std::size_t items = 312;
constexpr std::size_t item_count = 320;
}  // namespace levels_subsystem_at

constexpr std::size_t levels_item_size = 332;
constexpr std::size_t levels_item_value = 288;  // 16 bytes a clone takes over from its source
constexpr std::size_t levels_item_value_size = 16;

// The first item whose 16 key bytes equal `key`, or null.
void* levels_item_find(const void* subsystem, const unsigned char key[16]);

// Takes `item` (one of the subsystem's) out of the items, those after it moving up one place, as
// part of `change`; false, with nothing written, when there is no memory to keep what it replaces.
bool levels_item_remove(void* subsystem, void* item, engine_change& change);

}  // namespace quellix
