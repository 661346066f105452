// The known builds of the game executable and the engine entry points reached through them.
#pragma once

#include <cstddef>
#include <cstdint>

struct build_record {
  std::uint32_t timestamp;  // TimeDateStamp of the executable's PE file header
  const char* name;
  std::uint32_t module_manager_get;
  std::uint32_t module_find;
  std::uint32_t name_prepare;
  std::uint32_t name_make;
  std::uint32_t mount_pak_delegate;
  std::uint32_t mount_pak_handler;
  std::uint32_t unmount_pak_delegate;
  std::uint32_t unmount_pak_handler;
  std::uint32_t global_allocator;
  std::uint32_t frontend_levels_get;
  std::uint32_t frontend_levels_add_row;
};

extern const build_record build_records[2];

// The engine's 8-byte name: opaque, compared as two 32-bit halves; all zero means none.
struct engine_name {
  std::uint32_t low;
  std::uint32_t high;
};
static_assert(sizeof(engine_name) == 8);

inline bool operator==(engine_name a, engine_name b) { return a.low == b.low && a.high == b.high; }
inline bool is_none(engine_name n) { return n.low == 0 && n.high == 0; }

// The record of the running executable, or null for a build we have no addresses for.
// A miss is not remembered: the next call looks again.
const build_record* select_build();

// Load address of the game executable, and its PE TimeDateStamp.
std::uintptr_t exe_base();
std::uint32_t exe_timestamp();

// Address of a field of the selected record: exe_base() + rva. Only after select_build succeeded.
template <typename T>
T engine_address(std::uint32_t rva) {
  return reinterpret_cast<T>(exe_base() + rva);
}

// These need a selected record; every caller has called select_build and stopped on null.
engine_name name_from_string(const wchar_t* text);
void* engine_alloc(std::size_t size);
void engine_free(void* block);
