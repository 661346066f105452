// Engine objects as the module sees them: raw bytes at known offsets, and blocks taken from and
// given back to the engine's allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quellix {

// Every field is copied in and out byte-wise: engine memory promises no alignment or type.
template <typename T>
T read_at(const void* base, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
  return value;
}

template <typename T>
void write_at(void* base, std::size_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

// The engine's allocator as the operations use it: `alloc` gives a zero-filled block or null,
// `free` takes back a block that `alloc` gave (null is ignored).
struct engine_allocator {
  void* (*alloc)(std::size_t size);
  void (*free)(void* block);
};

// Size of the reason texts the operations write on failure.
constexpr std::size_t reason_size = 256;

}  // namespace quellix
