/*
 * Keeps the campaign list, an engine-owned array of 16-byte handles reached through a pointer,
 * count and capacity at fixed offsets of the list object. Append and remove send every write
 * through an engine_change, so a caller can undo them, and regrow swaps in a larger array whose
 * old block is freed only on commit. Moves write the array directly and use a change only for the
 * growth that their filling needs.
 */
#include "content/campaign_list.h"

#include <cstdio>
#include <cstdlib>

namespace quellix {
namespace {

// No bounds check: i must lie within the capacity. The array pointer is read from the list on each
// call, so a regrow that has already written its new pointer is seen here at once.
unsigned char* handle_at(const void* list, std::int32_t i) {
  return read_at<unsigned char*>(list, campaign_at::handles) + static_cast<std::size_t>(i) * campaign_handle_size;
}

// Installs a zero-filled array of `capacity` handles holding the current ones; false when
// no block came back. The old array is given back once the change stands.
bool regrow(void* list, std::int32_t capacity, const engine_allocator& allocator, engine_change& change) {
  // The allocator gives zero-filled memory, so slots past the copied count hold zero bytes. If the
  // change is undone, the record that change_alloc keeps makes it free this block.
  void* handles = change_alloc(change, static_cast<std::size_t>(capacity) * campaign_handle_size, allocator);
  if (!handles) return false;
  void* old = read_at<void*>(list, campaign_at::handles);
  const std::int32_t count = read_at<std::int32_t>(list, campaign_at::count);
  if (count > 0) std::memcpy(handles, old, static_cast<std::size_t>(count) * campaign_handle_size);
  change_write_at<void*>(change, list, campaign_at::handles, handles);
  change_write_at<std::int32_t>(change, list, campaign_at::capacity, capacity);
  // The old block stays in use until commit, so an undo that puts back the old pointer finds it
  // intact. A null old array is not recorded.
  change_replace(change, old);
  return true;
}

}  // namespace

// Linear scan in which the first match wins. A count of 0 or less gives -1.
std::int32_t campaign_list_index(const void* list, engine_name name) {
  const std::int32_t count = read_at<std::int32_t>(list, campaign_at::count);
  for (std::int32_t i = 0; i < count; ++i) {
    if (read_at<engine_name>(handle_at(list, i), campaign_handle_name) == name) return i;
  }
  return -1;
}

bool campaign_list_append(void* list, const void* table, engine_name name, char* reason,
                          const engine_allocator& allocator, engine_change& change) {
  // A name that is already present counts as success and writes nothing, so appends never make
  // duplicates.
  if (campaign_list_index(list, name) >= 0) return true;
  const std::int32_t count = read_at<std::int32_t>(list, campaign_at::count);
  const std::int32_t capacity = read_at<std::int32_t>(list, campaign_at::capacity);
  // Grows by campaign_list_growth: a full list of 16 handles gets room for 32. A failed regrow has
  // written nothing.
  if (count >= capacity && !regrow(list, capacity + campaign_list_growth, allocator, change)) {
    std::snprintf(reason, reason_size, "out of memory");
    return false;
  }
  unsigned char handle[campaign_handle_size];
  write_at<const void*>(handle, 0, table);
  write_at<engine_name>(handle, campaign_handle_name, name);
  change_write(change, handle_at(list, count), handle, sizeof handle);
  // The handle is whole before the count covers it.
  change_write_at<std::int32_t>(change, list, campaign_at::count, count + 1);
  return true;
}

bool campaign_list_append(void* list, const void* table, engine_name name, char* reason,
                          const engine_allocator& allocator) {
  engine_change change;
  if (!campaign_list_append(list, table, name, reason, allocator, change)) {
    change_undo(change, allocator);
    return false;
  }
  change_commit(change, allocator);
  return true;
}

// Example: count 6 with the name at 1 and 4. first is 1, the survivors 2, 3 and 5 are gathered
// (left 3) and written at 1..3, the count becomes 4, and 2 is returned. Slots past the new count
// keep their old bytes.
std::int32_t campaign_list_remove(void* list, engine_name name, engine_change& change) {
  const std::int32_t count = read_at<std::int32_t>(list, campaign_at::count);
  const std::int32_t first = campaign_list_index(list, name);
  if (first < 0) return 0;
  const std::size_t tail = static_cast<std::size_t>(count - first) * campaign_handle_size;
  // Holds count - first handles, enough for every survivor. Failing here returns before anything
  // is written.
  auto* kept = static_cast<unsigned char*>(std::malloc(tail));
  if (!kept) return -1;
  std::int32_t left = 0;
  for (std::int32_t i = first; i < count; ++i) {
    if (read_at<engine_name>(handle_at(list, i), campaign_handle_name) == name) continue;
    std::memcpy(kept + static_cast<std::size_t>(left++) * campaign_handle_size, handle_at(list, i), campaign_handle_size);
  }
  // With no survivors nothing is copied back, and only the count drops to first.
  const bool written = left == 0 || change_write_span(change, handle_at(list, first), kept,
                                                      static_cast<std::size_t>(left) * campaign_handle_size);
  std::free(kept);
  if (!written) return -1;
  change_write_at<std::int32_t>(change, list, campaign_at::count, first + left);
  return count - first - left;
}

campaign_move campaign_list_move(void* list, std::int32_t from, std::int32_t target, engine_name filler,
                                 const engine_allocator& allocator, bool insert) {
  std::int32_t count = read_at<std::int32_t>(list, campaign_at::count);
  // Example: count 5, from 1, target 8. Once index 1 is taken out, the others fill 0..3, filler
  // copies go to 4..7 and the moved handle to 8, and the count becomes 9.
  if (insert && target >= count) {
    // Taken out first, the handle leaves a list one shorter: fill up to just before the target.
    const std::int32_t filler_index = campaign_list_index(list, filler);
    if (filler_index < 0) return campaign_move::no_filler;
    engine_change change;
    // Room for exactly target + 1 handles. A failed regrow has written nothing, so the undo only
    // resets the change.
    if (target + 1 > read_at<std::int32_t>(list, campaign_at::capacity) && !regrow(list, target + 1, allocator, change)) {
      change_undo(change, allocator);
      return campaign_move::out_of_memory;
    }
    // Both handles are copied out before the shift, which can overwrite the filler's slot or the
    // moved one.
    unsigned char moved[campaign_handle_size], filler_handle[campaign_handle_size];
    std::memcpy(moved, handle_at(list, from), campaign_handle_size);
    std::memcpy(filler_handle, handle_at(list, filler_index), campaign_handle_size);
    if (from + 1 < count) {
      std::memmove(handle_at(list, from), handle_at(list, from + 1),
                   static_cast<std::size_t>(count - from - 1) * campaign_handle_size);
    }
    for (std::int32_t i = count - 1; i < target; ++i) std::memcpy(handle_at(list, i), filler_handle, campaign_handle_size);
    std::memcpy(handle_at(list, target), moved, campaign_handle_size);
    write_at<std::int32_t>(list, campaign_at::count, target + 1);
    // Frees the old array if a regrow replaced it. The direct writes above are not in the change.
    change_commit(change, allocator);
    return campaign_move::moved;
  }
  if (insert) {
    unsigned char moved[campaign_handle_size];
    std::memcpy(moved, handle_at(list, from), campaign_handle_size);
    // If target comes before from, handles target..from-1 move one place up; otherwise
    // from+1..target move one place down. A target equal to from moves nothing.
    if (target < from) {
      std::memmove(handle_at(list, target + 1), handle_at(list, target),
                   static_cast<std::size_t>(from - target) * campaign_handle_size);
    } else {
      std::memmove(handle_at(list, from), handle_at(list, from + 1),
                   static_cast<std::size_t>(target - from) * campaign_handle_size);
    }
    std::memcpy(handle_at(list, target), moved, campaign_handle_size);
    return campaign_move::moved;
  }
  if (target >= count) {
    const std::int32_t filler_index = campaign_list_index(list, filler);
    if (filler_index < 0) return campaign_move::no_filler;
    engine_change change;
    if (target + 1 > read_at<std::int32_t>(list, campaign_at::capacity) && !regrow(list, target + 1, allocator, change)) {
      change_undo(change, allocator);
      return campaign_move::out_of_memory;
    }
    unsigned char filler_handle[campaign_handle_size];
    std::memcpy(filler_handle, handle_at(list, filler_index), campaign_handle_size);
    // Fills count..target with the filler, so target now holds a filler copy, and the swap below
    // puts that copy at from.
    for (; count <= target; ++count) std::memcpy(handle_at(list, count), filler_handle, campaign_handle_size);
    write_at<std::int32_t>(list, campaign_at::count, count);
    change_commit(change, allocator);
  }
  unsigned char held[campaign_handle_size];
  std::memcpy(held, handle_at(list, from), campaign_handle_size);
  std::memcpy(handle_at(list, from), handle_at(list, target), campaign_handle_size);
  std::memcpy(handle_at(list, target), held, campaign_handle_size);
  return campaign_move::moved;
}

}  // namespace quellix
