// The campaign list: an array of row handles (table pointer, row name) in an engine object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "content/engine_change.h"
#include "content/engine_memory.h"
#include "host/build.h"

namespace quellix {

// Byte offsets in the object that holds the list.
namespace campaign_at {
constexpr std::size_t handles = 64;
constexpr std::size_t count = 72;
constexpr std::size_t capacity = 76;
// The span of the object's bytes the operations read or write.
constexpr std::size_t first_field = handles;
constexpr std::size_t end_of_fields = capacity + 4;
}  // namespace campaign_at

constexpr std::size_t campaign_handle_size = 16;
constexpr std::size_t campaign_handle_name = 8;  // a handle is identified by its row name alone
constexpr std::int32_t campaign_list_growth = 16;
constexpr std::int32_t campaign_place_limit = 4096;  // the highest index a map may be moved to

// Index of the first handle whose row name is `name`, or -1.
std::int32_t campaign_list_index(const void* list, engine_name name);

// Appends the handle (table, name) unless one with that name is there, growing the array by
// 16 when it is full, as part of `change`. On failure `reason` says why.
bool campaign_list_append(void* list, const void* table, engine_name name, char* reason,
                          const engine_allocator& allocator, engine_change& change);

// The same as a change of its own: made whole, or not at all.
bool campaign_list_append(void* list, const void* table, engine_name name, char* reason,
                          const engine_allocator& allocator);

// Takes every handle named `name` out of the list, those after each moving up, as part of
// `change`: the count of handles taken out, or -1 (nothing written) when there is no memory to
// keep what the change replaces.
std::int32_t campaign_list_remove(void* list, engine_name name, engine_change& change);

enum class campaign_move { moved, no_filler, out_of_memory };

// Moves the handle at `from` to `target`: by default it swaps places with the handle there;
// with `insert`, it is taken out and put back at `target`, the handles between moving one place
// towards where it was. A target at or beyond the end is reached by first filling the list up to
// it with copies of the handle named `filler`, growing the array to exactly target + 1 when
// needed; with `insert` the list then ends with the moved handle at `target`. Every failure
// leaves the list as it was. `target` must lie in 0..campaign_place_limit and `from` inside
// the list.
campaign_move campaign_list_move(void* list, std::int32_t from, std::int32_t target, engine_name filler,
                                 const engine_allocator& allocator, bool insert = false);

}  // namespace quellix
