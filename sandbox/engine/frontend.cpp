// The frontend levels subsystem: items of 332 bytes (key in bytes 0 to 15, a 16-byte value at
// 288) in an array at 312 with its count at 320, one per campaign row it was given.
#include <algorithm>
#include <cstring>

#include "sandbox/engine/content.h"
#include "sandbox/engine/memory.h"
#include "sandbox/engine/entry_points.h"

namespace {

constexpr std::size_t subsystem_size = 336;
constexpr std::size_t item_size = 332;
constexpr std::size_t capacity_at = 324;  // the array's capacity, beside its count

void* subsystem = nullptr;
std::string mode = "up";

unsigned char* item(std::int32_t i) { return get<unsigned char*>(subsystem, 312) + i * item_size; }

// A new item at the end under `key`, for `row` (may be null); the array grows by 8 when full.
// Null when the engine's allocator gives no block for the growth.
unsigned char* append_item(const unsigned char* key, const unsigned char* row) {
  const std::int32_t count = get<std::int32_t>(subsystem, 320);
  const std::int32_t capacity = get<std::int32_t>(subsystem, capacity_at);
  if (count >= capacity) {
    auto items = static_cast<unsigned char*>(sandbox_engine_alloc((capacity + 8) * item_size));
    if (!items) return nullptr;
    std::memset(items, 0, (capacity + 8) * item_size);
    void* old = get<void*>(subsystem, 312);
    if (count) std::memcpy(items, old, count * item_size);
    put(subsystem, 312, items);
    put(subsystem, capacity_at, capacity + 8);
    if (old) sandbox_engine_free(old);
  }
  unsigned char* added = item(count);
  std::memset(added, 0, item_size);
  std::memcpy(added, key, 16);
  put(added, 16, row);
  put(subsystem, 320, count + 1);
  return added;
}

}  // namespace

void sandbox_frontend_layout(const std::vector<unsigned char*>& rows) {
  mode = "up";
  subsystem = sandbox_engine_alloc(subsystem_size);
  std::memset(subsystem, 0, subsystem_size);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    unsigned char* added = append_item(rows[i] + 64, rows[i]);
    std::memset(added + 288, static_cast<int>(0xE0 + i), 16);  // what the engine keeps per level
  }
}

void* engine_frontend_levels_get() {
  sandbox_content_ensure();
  return mode == "down" ? nullptr : subsystem;
}

// The record is {row name, row pointer, 0}; one that does not describe the row is not taken.
void engine_frontend_levels_add_row(void** subsystem_cell, const void* record, void* row) {
  if (mode == "refuse" || !subsystem_cell || *subsystem_cell != subsystem || !row) return;
  const auto name = get<sandbox_name>(record, 0);
  const auto short_name = get<sandbox_name>(row, 24);
  if (get<void*>(record, 8) != row || get<std::uint64_t>(record, 16) != 0) return;
  if (name.low != short_name.low || name.high != short_name.high) return;
  append_item(static_cast<const unsigned char*>(row) + 64, static_cast<const unsigned char*>(row));
}

void sandbox_frontend_place_item(const unsigned char key[16], const unsigned char value[16]) {
  sandbox_content_ensure();
  if (unsigned char* added = append_item(key, nullptr)) std::memcpy(added + 288, value, 16);
}

bool sandbox_set_frontend(const std::string& new_mode) {
  if (new_mode != "up" && new_mode != "down" && new_mode != "refuse") return false;
  sandbox_content_ensure();
  mode = new_mode;
  return true;
}

void* sandbox_frontend_subsystem() { return subsystem; }

std::int32_t sandbox_frontend_item_count() {
  sandbox_content_ensure();
  return get<std::int32_t>(subsystem, 320);
}

unsigned char* sandbox_frontend_item(const unsigned char key[16]) {
  sandbox_content_ensure();
  for (std::int32_t i = 0; i < get<std::int32_t>(subsystem, 320); ++i) {
    if (std::memcmp(item(i), key, 16) == 0) return item(i);
  }
  return nullptr;
}

void sandbox_frontend_blocks(std::vector<void*>& out) {
  if (!subsystem) return;
  out.push_back(subsystem);
  if (void* items = get<void*>(subsystem, 312)) out.push_back(items);
}

void sandbox_frontend_snapshot(std::string& out) {
  if (!subsystem) return;
  out.append(static_cast<const char*>(subsystem), subsystem_size);
  if (auto items = get<const char*>(subsystem, 312)) out.append(items, get<std::int32_t>(subsystem, 320) * item_size);
}
