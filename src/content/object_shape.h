// Engine objects a script names by address, checked by their shape before anything is read
// through them. Modders find these addresses with the loader's object search; the likeliest
// mistakes after a made-up number are an address one field off, the wrong object, and an
// object the game has freed since. Each of those still points at committed, writable memory,
// so the memory manager alone cannot tell: the object's header and every pointer and count the
// handlers follow must also look right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/memory_range.h"
#include "host/build.h"

namespace quellix {

// The header every engine object begins with.
namespace object_at {
constexpr std::size_t functions = 0;  // the class's table of functions, in a module's image
constexpr std::size_t flags = 8;
constexpr std::size_t class_pointer = 16;
constexpr std::size_t name = 24;
constexpr std::size_t outer = 32;
constexpr std::size_t header_end = 40;
}  // namespace object_at

// Object flags that make an object no live object of the game's: its class's default object,
// and one the game has begun or finished destroying.
namespace object_flag {
constexpr std::int32_t class_default = 0x10;
constexpr std::int32_t begin_destroyed = 0x8000;
constexpr std::int32_t finish_destroyed = 0x10000;
}  // namespace object_flag

// Where the levels table keeps the structure its rows are made of.
constexpr std::size_t levels_table_row_struct = 40;

// What the engine keeps of a structure (a class is one too): the structure it derives from, its
// properties, and the size of the values it describes.
namespace struct_at {
constexpr std::size_t super = 0x40;
constexpr std::size_t properties = 0x50;  // the first of the chain of its own properties
constexpr std::size_t size = 0x58;
constexpr std::size_t end = size + 4;
}  // namespace struct_at

// A property in that chain: its kind (a pointer to the kind, whose first field is the kind's name),
// the next property, its name, the size of one value, and where the value lies in its object.
namespace property_at {
constexpr std::size_t kind = 0x08;
constexpr std::size_t next = 0x20;
constexpr std::size_t name = 0x28;
constexpr std::size_t element_size = 0x3C;
constexpr std::size_t offset = 0x4C;
constexpr std::size_t inner = 0x78;  // an array's property of its elements; a structure's structure
constexpr std::size_t end = inner + 8;
}  // namespace property_at

// Engine names the checks compare with, made by the engine for the texts in the comments.
struct shape_names {
  engine_name data_table;      // "DataTable": the class of the levels table, or one it derives from
  engine_name script_struct;   // "ScriptStruct": the class of the structure of its rows
  engine_name array_property;  // "ArrayProperty"
  engine_name struct_property;  // "StructProperty"
  engine_name row_handle;      // "DataTableRowHandle": the structure of a campaign list's handles
};

enum class shape_check {
  ok,
  not_memory,  // the object's own bytes are not committed, writable memory
  wrong_shape,  // they are, but hold no object of the kind asked for
};

struct shape_result {
  shape_check check = shape_check::ok;
  const char* why = "";  // for the log: the first thing that did not look right
};

// The levels table at `address`: its header (a live object of the data table class, or one
// derived from it), the structure of its rows (a structure of a level row's size), the row map's
// slot array, allocation bits and bucket heads, each covering what its counts say and
// consistent with them.
shape_result check_levels_table(std::uintptr_t address, region_query query, const shape_names& names);

// The object holding the campaign list at `address`: its header, the handle array, and that the
// handles are row handles: each refers to `table` (when `table` is 0: all refer to one object,
// and that object is a levels table). An empty list says nothing of itself: then the holder's
// class (or one it derives from) must declare an array of row handles where the list lies.
shape_result check_campaign_list(std::uintptr_t address, region_query query, const shape_names& names,
                                 std::uintptr_t table);

// A row the row map points at, before it is copied: a whole readable row that begins with a
// table of functions, whose shared objects (when set) have writable reference counts.
shape_result check_level_row(std::uintptr_t row, region_query query);

// What a refusal of an object that failed its check says, in the reply and the log alike:
// "ADDRESS is not writable engine memory", or "ADDRESS does not hold KIND (WHAT DID NOT LOOK RIGHT)".
std::string shape_refusal(const shape_result& shape, std::uint64_t address, const char* kind);

}  // namespace quellix
