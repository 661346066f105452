// Objects that look like the levels table or the campaign list and are not: what a script's
// object search can hand the module by mistake. Each lives until the next content reset; its
// bytes are part of the content snapshot, so a test sees whether anything wrote them.
#include <cstring>

#include "sandbox/engine/content.h"
#include "sandbox/engine/entry_points.h"
#include "sandbox/engine/memory.h"

namespace {

constexpr std::size_t object_size = 128;  // the levels table's and the campaign holder's size
constexpr std::size_t other_row_size = 96;

struct wrong_block {
  void* block;
  std::size_t size;
};
std::vector<wrong_block> blocks;
alignas(16) unsigned char other_row_struct[96];

void* keep(std::size_t size) {
  void* block = sandbox_engine_alloc(size);
  std::memset(block, 0, size);
  blocks.push_back({block, size});
  return block;
}

// Another data table: rows of 96 bytes with a string (text, count, capacity) at 80, one of them
// named like a level, in a row map laid out as the engine lays one out (one bucket).
void* other_table() {
  auto table = static_cast<unsigned char*>(keep(object_size));
  sandbox_object_header(table, sandbox_class::levels_table, L"DT_SpawnWeights");
  sandbox_object_header(other_row_struct, sandbox_class::row_struct, L"SpawnWeightRow");
  put<std::int32_t>(other_row_struct, 0x58, static_cast<std::int32_t>(other_row_size));
  put<void*>(table, 40, other_row_struct);
  const wchar_t* codes[] = {L"B40", L"SPAWN"};
  auto slots = static_cast<unsigned char*>(keep(2 * 24));
  for (int i = 0; i < 2; ++i) {
    auto row = static_cast<unsigned char*>(keep(other_row_size));
    for (std::size_t b = 0; b < other_row_size; ++b) row[b] = static_cast<unsigned char>(0x40 + b);
    auto text = static_cast<wchar_t*>(keep(16));
    std::memcpy(text, L"weight", 14);
    put(row, 80, text);
    put<std::int32_t>(row, 88, 7);
    put<std::int32_t>(row, 92, 8);
    put(slots + i * 24, 0, sandbox_make_name(codes[i]));
    put(slots + i * 24, 8, row);
    put<std::int32_t>(slots + i * 24, 16, i - 1);
    put<std::int32_t>(slots + i * 24, 20, 0);
  }
  put(table, 48, slots);
  put<std::int32_t>(table, 56, 2);
  put<std::int32_t>(table, 60, 2);
  put<std::uint32_t>(table, 64, 3);
  put<std::int32_t>(table, 88, 2);
  put<std::int32_t>(table, 92, 128);
  put<std::int32_t>(table, 96, -1);
  put<std::int32_t>(table, 104, 1);
  put<std::int32_t>(table, 120, 1);
  return table;
}

// Another game object with an array at 64: four 32-bit values in a block of 16 bytes.
void* other_array() {
  auto holder = static_cast<unsigned char*>(keep(object_size));
  sandbox_object_header(holder, sandbox_class::other_holder, L"SpawnList_Default");
  auto values = static_cast<std::int32_t*>(keep(16));
  for (int i = 0; i < 4; ++i) values[i] = 100 * (i + 1);
  put(holder, 64, values);
  put<std::int32_t>(holder, 72, 4);
  put<std::int32_t>(holder, 76, 4);
  return holder;
}

// The real object's bytes under other flags: its arrays are the real one's.
void* copy_with_flags(void* real, std::int32_t flags) {
  auto copy = static_cast<unsigned char*>(keep(object_size));
  std::memcpy(copy, real, object_size);
  put<std::int32_t>(copy, 8, flags);
  return copy;
}

}  // namespace

std::uintptr_t sandbox_wrong_object(const std::string& kind) {
  sandbox_content_ensure();
  void* made = nullptr;
  if (kind == "other-table") made = other_table();
  else if (kind == "other-array") made = other_array();
  else if (kind == "default-table") made = copy_with_flags(sandbox_levels_table(), sandbox_default_object_flags);
  else if (kind == "destroying-table") made = copy_with_flags(sandbox_levels_table(), sandbox_destroying_flags);
  else if (kind == "default-list") made = copy_with_flags(sandbox_campaign_object(), sandbox_default_object_flags);
  else if (kind == "destroying-list") made = copy_with_flags(sandbox_campaign_object(), sandbox_destroying_flags);
  else if (kind == "reused-table") {
    // The game unloads the levels table and at once makes another data table: with the engine's
    // allocator the new object takes the freed block, and the old address holds it.
    void* stale = sandbox_levels_table();
    if (!sandbox_free_object("table")) return 0;
    other_table();
    return reinterpret_cast<std::uintptr_t>(stale);
  }
  return reinterpret_cast<std::uintptr_t>(made);
}

void sandbox_wrong_objects_forget() { blocks.clear(); }

void sandbox_wrong_objects_blocks(std::vector<void*>& out) {
  for (const auto& b : blocks) out.push_back(b.block);
}

void sandbox_wrong_objects_snapshot(std::string& out) {
  for (const auto& b : blocks) out.append(static_cast<const char*>(b.block), b.size);
}
