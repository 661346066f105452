// Engine objects a script names by address, checked by their shape before anything is read
// through them. Modders find these addresses with the loader's object search; the likeliest
// mistakes after a made-up number are an address one field off, the wrong object, and an
// object the game has freed since. Each of those still points at committed, writable memory,
// so the memory manager alone cannot tell: the object's header and every pointer and count the
// handlers follow must also look right.
#pragma once

#include <cstddef>
#include <cstdint>

#include "content/memory_range.h"

// The header every engine object begins with.
namespace object_at {
constexpr std::size_t functions = 0;  // the class's table of functions, in a module's image
constexpr std::size_t flags = 8;
constexpr std::size_t class_pointer = 16;
constexpr std::size_t name = 24;
constexpr std::size_t outer = 32;
constexpr std::size_t header_end = 40;
}  // namespace object_at

// Where the levels table keeps the structure its rows are made of.
constexpr std::size_t levels_table_row_struct = 40;

enum class shape_check {
  ok,
  not_memory,  // the object's own bytes are not committed, writable memory
  wrong_shape,  // they are, but hold no object of the kind asked for
};

struct shape_result {
  shape_check check = shape_check::ok;
  const char* why = "";  // for the log: the first thing that did not look right
};

// The levels table at `address`: its header, the row structure, the row map's slot array,
// allocation bits and bucket heads, each covering what its counts say and consistent with them.
shape_result check_levels_table(std::uintptr_t address, region_query query);

// The object holding the campaign list at `address`: its header and the handle array.
shape_result check_campaign_list(std::uintptr_t address, region_query query);

// A row the row map points at, before it is copied: a whole readable row that begins with a
// table of functions, whose shared objects (when set) have writable reference counts.
shape_result check_level_row(std::uintptr_t row, region_query query);

// What a refusal of an object that failed its check says: `reason` for the reply ("ADDRESS is
// not writable engine memory", or "ADDRESS does not hold KIND"), and `logged` for the log, the
// same with what did not look right added after a wrong shape. Both are terminated.
void shape_refusal(const shape_result& shape, std::uint64_t address, const char* kind, char* reason,
                   std::size_t reason_size, char* logged, std::size_t logged_size);
