/*
 * Ties the shape checks to this process. query_region answers them with VirtualQuery, known_names
 * supplies the engine names they compare against, and the public functions cast the addresses a
 * script gives and pass all of this along.
 */
#include "content/engine_access.h"

#include <windows.h>

#include "base/utf.h"
#include "content/memory_range.h"
#include "host/build.h"

namespace quellix {
namespace {

bool query_region(std::uintptr_t address, memory_region* out) {
  MEMORY_BASIC_INFORMATION info;
  // False when VirtualQuery cannot describe the address. The region's state is then unknown.
  if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) != sizeof info) return false;
  constexpr DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  constexpr DWORD read_only = PAGE_READONLY | PAGE_EXECUTE_READ;
  // Only committed pages without guard or no-access flags count. A guard page would raise an
  // exception on first touch.
  const bool accessible = info.State == MEM_COMMIT && (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
  out->base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
  out->size = info.RegionSize;
  out->writable = accessible && (info.Protect & writable) != 0;
  out->readable = out->writable || (accessible && (info.Protect & read_only) != 0);
  // Read-only pages mapped from an image file, such as a loaded module's constant data.
  out->image_constant = accessible && info.Type == MEM_IMAGE && (info.Protect & read_only) != 0;
  return true;
}

// Made each time: the engine's names are its own to make, on whatever thread asks.
shape_names known_names() {
  return {name_from_string(L"DataTable"), name_from_string(L"ScriptStruct"), name_from_string(L"ArrayProperty"),
          name_from_string(L"StructProperty"), name_from_string(L"DataTableRowHandle")};
}

}  // namespace

engine_allocator module_engine_allocator() { return {engine_alloc, engine_free}; }

bool utf8_to_wide(const char* text, wchar_t* out, int capacity) {
  // A capacity of 0 or less fails before the text is looked at.
  return capacity > 0 && utf16_into(std::string_view(text), out, static_cast<std::size_t>(capacity));
}

int utf8_length_in_wide(const char* text) { return static_cast<int>(utf16_length(text)); }

shape_result levels_table_shape(std::uint64_t address) {
  return check_levels_table(static_cast<std::uintptr_t>(address), query_region, known_names());
}

shape_result campaign_list_shape(std::uint64_t address, std::uint64_t table) {
  return check_campaign_list(static_cast<std::uintptr_t>(address), query_region, known_names(),
                             static_cast<std::uintptr_t>(table));
}

shape_result level_row_shape(const void* row) {
  return check_level_row(reinterpret_cast<std::uintptr_t>(row), query_region);
}

std::string scenario_objects_refusal(std::uint64_t table, std::uint64_t list) {
  // The table is checked first, so a bad table is reported even when the list is also wrong. The
  // list is then checked against that same table.
  if (const shape_result shape = levels_table_shape(table); shape.check != shape_check::ok) {
    return shape_refusal(shape, table, "a levels table");
  }
  if (const shape_result shape = campaign_list_shape(list, table); shape.check != shape_check::ok) {
    return shape_refusal(shape, list, "a campaign list");
  }
  return {};
}

}  // namespace quellix
