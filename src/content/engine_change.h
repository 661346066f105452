// One change to the engine's structures, made whole or not at all. Everything that can fail is
// taken first; each write to memory the engine already holds keeps the bytes it replaced, so a
// step that fails later puts them all back and gives back the blocks taken for the change; once
// the change stands, the blocks it replaced are given back.
#pragma once

#include <cstddef>

#include "content/engine_memory.h"

namespace quellix {

struct engine_change {
  struct saved_bytes {
    unsigned char* at;
    unsigned char bytes[24];
    std::size_t size;
    unsigned char* large;  // the replaced bytes of a longer write, in the module's own memory
  };
  saved_bytes saved[32];
  std::size_t saved_count = 0;
  void* taken[4];  // blocks allocated for the change: the engine's once it stands
  std::size_t taken_count = 0;
  void* replaced[4];  // blocks the change took out of use: freed once it stands
  std::size_t replaced_count = 0;
};

// Writes `size` bytes (at most 24) at `at`, keeping the bytes they replace.
void change_write(engine_change& change, void* at, const void* bytes, std::size_t size);

// Writes `size` bytes of any length at `at`, keeping the bytes they replace in the module's own
// memory; false, with nothing written, when there is no memory for that copy.
bool change_write_span(engine_change& change, void* at, const void* bytes, std::size_t size);

template <typename T>
void change_write_at(engine_change& change, void* base, std::size_t offset, T value) {
  change_write(change, static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

// A block from the allocator for the change, or null.
void* change_alloc(engine_change& change, std::size_t size, const engine_allocator& allocator);

// A block the change has taken out of use; it is given back when the change stands.
void change_replace(engine_change& change, void* block);

// Puts back every byte written, newest first, and gives back the blocks taken.
void change_undo(engine_change& change, const engine_allocator& allocator);

// The change stands: the replaced blocks are given back.
void change_commit(engine_change& change, const engine_allocator& allocator);

}  // namespace quellix
