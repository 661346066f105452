// What the live-content handlers share on the Windows side: the engine's allocator in the
// form the row-map and campaign-list operations take, UTF-8 to UTF-16 conversion, and the
// memory check of addresses a script hands over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/engine_memory.h"
#include "content/object_shape.h"
#include "content/requests.h"

namespace quellix {

// engine_alloc / engine_free of the selected build.
engine_allocator module_engine_allocator();

// Converts a terminated UTF-8 text into `out` (`capacity` characters, terminator included).
// False, with `out` empty, for text that is not UTF-8 or does not fit.
bool utf8_to_wide(const char* text, wchar_t* out, int capacity);

// The UTF-16 length of a terminated UTF-8 text (terminator not counted); -1 when it is not UTF-8.
int utf8_length_in_wide(const char* text);

// Whether the object at an address a script handed over is what the handler takes it for,
// before anything is read through it. Addresses in a request come from a script's own search
// of the engine, and a wrong one must be an error, not a page fault in the game.
// The campaign list's handles must refer to `table`; with a table of 0, to one levels table.
shape_result levels_table_shape(std::uint64_t address);
shape_result campaign_list_shape(std::uint64_t address, std::uint64_t table);
shape_result level_row_shape(const void* row);

// Why the levels table and campaign list a script named for an add or a removal are not what
// those take them for (the first that fails, worded by shape_refusal), or empty when both are.
std::string scenario_objects_refusal(std::uint64_t table, std::uint64_t list);

}  // namespace quellix
