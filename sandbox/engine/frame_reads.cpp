// What the game does with the content every frame, on its game thread: its menus walk the
// campaign list and reach each handle's row through the row map's buckets, its frontend reads
// its items, its loaders read the simulation's variant name and switch sites. A module that
// changes these structures from another thread, or frees an array the game may still hold,
// shows here as a read of a freed or torn structure.
#include <windows.h>

#include <cstdio>
#include <mutex>

#include "sandbox/engine/content.h"
#include "sandbox/engine/engine.h"
#include "sandbox/engine/memory.h"
#include "sandbox/simulation/simulation.h"

namespace {

std::recursive_mutex engine_mutex;

struct reader {
  std::vector<std::string>& faults;

  void fault(const char* format, const void* a = nullptr, long long b = 0, long long c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    faults.emplace_back(text);
  }

  // A block the game follows a pointer to: live, and holding what the counts next to it say.
  bool block(const void* pointer, std::size_t needed, const char* what) {
    const std::size_t size = sandbox_block_size(pointer);
    if (size >= needed && size != 0) return true;
    char text[200];
    if (size == 0) {
      std::snprintf(text, sizeof text, "%s: %p is no live block (freed, or never given out)", what, pointer);
    } else {
      std::snprintf(text, sizeof text, "%s: block %p of %llu bytes read as %llu", what, pointer,
                    static_cast<unsigned long long>(size), static_cast<unsigned long long>(needed));
    }
    faults.emplace_back(text);
    return false;
  }

  // The engine's own lookup: the name's bucket, then the chain of slots linked there.
  void reach_row(const unsigned char* table, sandbox_name name) {
    const auto slots = get<const unsigned char*>(table, 48);
    const auto count = get<std::int32_t>(table, 56);
    const auto capacity = get<std::int32_t>(table, 60);
    if (count < 0 || count > capacity) return fault("row map: %p holds %lld slots in a capacity of %lld", table, count, capacity);
    if (capacity > 0 && !block(slots, static_cast<std::size_t>(capacity) * 24, "row map slots")) return;
    const auto bit_capacity = get<std::int32_t>(table, 92);
    const unsigned char* bits = table + 64;
    if (bit_capacity > 128) {
      bits = get<const unsigned char*>(table, 80);
      if (!block(bits, static_cast<std::size_t>((bit_capacity + 31) / 32) * 4, "row map bits")) return;
    }
    const auto buckets = get<std::int32_t>(table, 120);
    if (buckets < 1 || (buckets & (buckets - 1)) != 0) return fault("row map: %p has %lld buckets", table, buckets);
    const std::int32_t bucket = sandbox_bucket_of(name, buckets);
    std::int32_t i;
    if (buckets == 1) {
      if (get<const void*>(table, 112)) return fault("row map: %p has one bucket and a heads pointer", table);
      i = get<std::int32_t>(table, 104);
    } else {
      const auto heads = get<const unsigned char*>(table, 112);
      if (!block(heads, static_cast<std::size_t>(buckets) * 4, "row map buckets")) return;
      i = get<std::int32_t>(heads, static_cast<std::size_t>(bucket) * 4);
    }
    for (std::int32_t steps = 0; i >= 0; ++steps) {
      if (i >= count || steps > count) return fault("row map: %p chain reaches slot %lld of %lld", table, i, count);
      const unsigned char* slot = slots + static_cast<std::size_t>(i) * 24;
      if (get<std::int32_t>(slot, 20) != bucket) return fault("row map: %p slot %lld is in bucket %lld", table, i, get<std::int32_t>(slot, 20));
      const auto slot_name = get<sandbox_name>(slot, 0);
      const bool allocated = (get<std::uint32_t>(bits, static_cast<std::size_t>(i / 32) * 4) >> (i % 32)) & 1;
      if (allocated && slot_name.low == name.low && slot_name.high == name.high) {
        block(get<const void*>(slot, 8), 176, "level row");
        break;
      }
      i = get<std::int32_t>(slot, 16);
    }
    // Slots freed while the chain was followed were read freed.
    if (capacity > 0) block(slots, static_cast<std::size_t>(capacity) * 24, "row map slots, after the walk");
  }

  void campaign(const sandbox_content_view& view) {
    if (!view.campaign || view.campaign_freed) return;
    const auto handles = get<const unsigned char*>(view.campaign, 64);
    const auto count = get<std::int32_t>(view.campaign, 72);
    const auto capacity = get<std::int32_t>(view.campaign, 76);
    if (count < 0 || count > capacity) return fault("campaign list: %p holds %lld handles in a capacity of %lld", view.campaign, count, capacity);
    if (capacity > 0 && !block(handles, static_cast<std::size_t>(capacity) * 16, "campaign handles")) return;
    for (std::int32_t i = 0; i < count; ++i) {
      const unsigned char* handle = handles + static_cast<std::size_t>(i) * 16;
      if (get<const void*>(handle, 0) != view.table || !view.table || view.table_freed) continue;
      reach_row(static_cast<const unsigned char*>(view.table), get<sandbox_name>(handle, 8));
    }
    // An array freed while it was being read was read freed.
    if (capacity > 0) block(handles, static_cast<std::size_t>(capacity) * 16, "campaign handles, after the walk");
  }

  void frontend(const sandbox_content_view& view) {
    if (!view.frontend) return;
    const auto items = get<const unsigned char*>(view.frontend, 312);
    const auto count = get<std::int32_t>(view.frontend, 320);
    const auto capacity = get<std::int32_t>(view.frontend, 324);
    if (count < 0 || count > capacity) return fault("frontend: %p holds %lld items in a capacity of %lld", view.frontend, count, capacity);
    if (capacity > 0 && !block(items, static_cast<std::size_t>(capacity) * 332, "frontend items")) return;
    for (std::int32_t i = 0; i < count; ++i) (void)get<std::uint64_t>(items + static_cast<std::size_t>(i) * 332, 0);
  }

  // The loaders read the variant's name and the code at the switch sites; what they read is
  // the simulation's to judge.
  void simulation() {
    const auto base = reinterpret_cast<const unsigned char*>(GetModuleHandleA("HaloSimulation_tag_release.dll"));
    if (!base) return;
    const sim_offsets* at = sim_running_offsets();
    if (!at) return;
    volatile std::uint64_t seen = get<std::uint64_t>(base, at->variant_name);
    for (std::uint32_t site : at->sites) seen = seen + base[site];
  }
};

}  // namespace

void sandbox_engine_lock() { engine_mutex.lock(); }
void sandbox_engine_unlock() { engine_mutex.unlock(); }

void sandbox_frame_reads(std::vector<std::string>& faults) {
  std::lock_guard hold(engine_mutex);
  const sandbox_content_view view = sandbox_content_now();
  reader read{faults};
  read.campaign(view);
  read.frontend(view);
  read.simulation();
}

namespace {

struct state_hash {
  std::uint64_t value = 1469598103934665603ull;
  void add(const void* bytes, std::size_t length) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) value = (value ^ get<std::uint64_t>(at, i)) * 1099511628211ull;
    for (; i < length; ++i) value = (value ^ at[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(T word) { add(&word, sizeof word); }
};

}  // namespace

std::uint64_t sandbox_watched_state() {
  std::lock_guard hold(engine_mutex);
  state_hash hash;
  const sandbox_content_view view = sandbox_content_now();
  if (view.table && !view.table_freed) hash.add(view.table, 128);
  if (view.campaign && !view.campaign_freed) {
    const auto handles = get<const unsigned char*>(view.campaign, 64);
    const auto count = get<std::int32_t>(view.campaign, 72);
    hash.add(static_cast<const unsigned char*>(view.campaign) + 64, 16);
    if (count > 0 && sandbox_block_size(handles) >= static_cast<std::size_t>(count) * 16) {
      hash.add(handles, static_cast<std::size_t>(count) * 16);
    }
  }
  if (view.frontend) hash.add(static_cast<const unsigned char*>(view.frontend) + 312, 16);
  const auto base = reinterpret_cast<const unsigned char*>(GetModuleHandleA("HaloSimulation_tag_release.dll"));
  if (const sim_offsets* at = base ? sim_running_offsets() : nullptr) {
    hash.add(base + at->variant_name, 8);
    hash.add(base + at->call_word, 8);
    for (std::uint32_t site : at->sites) hash.add(base + site, 6);
  }
  for (const std::wstring& pak : sandbox_mounted_paks()) hash.add(pak.data(), pak.size() * sizeof(wchar_t));
  return hash.value;
}
