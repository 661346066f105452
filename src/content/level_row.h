// A row of the levels table, and the clone a new scenario is made of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/build.h"

namespace quellix {

constexpr std::size_t level_row_size = 176;

namespace level_row_at {
constexpr std::size_t package = 16;      // engine name of the world package path
constexpr std::size_t short_name = 24;   // engine name of the map code
constexpr std::size_t code_text = 48;    // pointer to the code as UTF-16 with its NUL
constexpr std::size_t code_length = 56;  // characters, NUL included
constexpr std::size_t code_capacity = 60;
constexpr std::size_t key = 64;          // 16 bytes
constexpr std::size_t shared_first = 80;
constexpr std::size_t shared_second = 96;
}  // namespace level_row_at

// The 32-bit reference count inside each shared object.
constexpr std::size_t shared_object_refs = 8;

// What a clone carries of its own; everything else comes from the source row.
struct level_clone_fields {
  engine_name package;
  engine_name short_name;
  void* code_text;
  std::int32_t code_length;
  unsigned char key[16];
};

// Copies the source row into `clone` and puts in the clone's own fields, clearing the bytes
// that must not be shared (8..15, 32..47, 136..151). The reference counts are not touched.
void level_row_fill_clone(void* clone, const void* source, const level_clone_fields& fields);

// Takes (or gives back) one reference on each shared object the row points to.
void level_row_raise_shared(void* row);
void level_row_drop_shared(void* row);

}  // namespace quellix
