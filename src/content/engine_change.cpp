/*
 * Implements the change journal. Each write first copies the bytes it overwrites, inline up to 24
 * bytes or else in a malloc'd copy; blocks allocated for the change go into taken, and blocks it
 * takes out of use go into replaced. Undo restores the writes newest first and frees the taken
 * blocks, while commit frees the saved copies and the replaced blocks. Both reset the counters, so
 * one change object can be reused.
 */
#include "content/engine_change.h"

#include <cstdlib>
#include <cstring>

namespace quellix {

// The operations make a handful of small writes per change; running out of room here is a
// fault of this module, not of the engine, and must never write past the journal.
void change_write(engine_change& change, void* at, const void* bytes, std::size_t size) {
  constexpr std::size_t room = sizeof change.saved / sizeof change.saved[0];
  if (change.saved_count == room || size > sizeof change.saved[0].bytes) std::abort();
  engine_change::saved_bytes& entry = change.saved[change.saved_count++];
  entry.at = static_cast<unsigned char*>(at);
  entry.size = size;
  entry.large = nullptr;
  // The old bytes are saved before the new ones go in. at and bytes must not overlap, since memcpy
  // is used.
  std::memcpy(entry.bytes, at, size);
  std::memcpy(at, bytes, size);
}

bool change_write_span(engine_change& change, void* at, const void* bytes, std::size_t size) {
  if (size <= sizeof change.saved[0].bytes) {
    change_write(change, at, bytes, size);
    return true;
  }
  constexpr std::size_t room = sizeof change.saved / sizeof change.saved[0];
  if (change.saved_count == room) std::abort();
  auto* copy = static_cast<unsigned char*>(std::malloc(size));
  // Fails before the entry is counted or engine memory is touched, so the change is as it was.
  if (!copy) return false;
  engine_change::saved_bytes& entry = change.saved[change.saved_count++];
  entry.at = static_cast<unsigned char*>(at);
  entry.size = size;
  entry.large = copy;
  std::memcpy(copy, at, size);
  // memmove lets the new bytes lie inside the span being replaced.
  std::memmove(at, bytes, size);
  return true;
}

void* change_alloc(engine_change& change, std::size_t size, const engine_allocator& allocator) {
  constexpr std::size_t room = sizeof change.taken / sizeof change.taken[0];
  if (change.taken_count == room) std::abort();
  void* block = allocator.alloc(size);
  if (block) change.taken[change.taken_count++] = block;
  return block;
}

void change_replace(engine_change& change, void* block) {
  constexpr std::size_t room = sizeof change.replaced / sizeof change.replaced[0];
  if (change.replaced_count == room) std::abort();
  if (block) change.replaced[change.replaced_count++] = block;
}

void change_undo(engine_change& change, const engine_allocator& allocator) {
  // Newest first: for two writes to one count, 3 to 4 and then 4 to 5, the undo goes 5 to 4 and
  // then 4 to 3, ending at the original value.
  while (change.saved_count > 0) {
    const engine_change::saved_bytes& entry = change.saved[--change.saved_count];
    std::memcpy(entry.at, entry.large ? entry.large : entry.bytes, entry.size);
    std::free(entry.large);
  }
  while (change.taken_count > 0) allocator.free(change.taken[--change.taken_count]);
  // Once the old pointers are back, the replaced blocks are still in use, so they are only
  // forgotten, not freed.
  change.replaced_count = 0;
}

void change_commit(engine_change& change, const engine_allocator& allocator) {
  for (std::size_t i = 0; i < change.saved_count; ++i) std::free(change.saved[i].large);
  for (std::size_t i = 0; i < change.replaced_count; ++i) allocator.free(change.replaced[i]);
  change.saved_count = change.taken_count = change.replaced_count = 0;
}

}  // namespace quellix
