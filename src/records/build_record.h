// The record of one build of the game executable: where its engine functions and variables lie,
// relative to its load address. Built-in records and those read from the records file share it.
#pragma once

#include <cstdint>

namespace quellix {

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

// What an address must point at before it is used.
enum class entry_kind {
  function,  // code: inside a section the image marks executable
  variable,  // a pointer-sized variable: inside a writable section that is not executable
  data,      // bytes read or written as data: inside a section that is not executable
  code,      // bytes of code compared and patched: inside an executable section
};

struct record_entry {
  const char* name;
  entry_kind kind;
  std::uint32_t width;  // bytes that must lie inside the section
};

// The eleven entries of a build record, in the record's field order.
constexpr int build_entry_count = 11;
extern const record_entry build_entries[build_entry_count];

// The field of `record` that holds entry `index` of build_entries.
std::uint32_t& build_entry_field(build_record& record, int index);
std::uint32_t build_entry_value(const build_record& record, int index);

}  // namespace quellix
