// The levels table's row map: slots of (row name, row pointer, bucket chain), allocation bits
// marking the slots in use, and hash buckets over the names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/build.h"
#include "content/engine_change.h"
#include "content/engine_memory.h"

// Byte offsets in the levels table object.
namespace row_map_at {
constexpr std::size_t slots = 48;          // pointer to the slot array
constexpr std::size_t slot_count = 56;     // slots in use, free ones included
constexpr std::size_t slot_capacity = 60;
constexpr std::size_t inline_bits = 64;    // 128 bits, used while the bit capacity is 128 or less
constexpr std::size_t bits_pointer = 80;   // the bits, when the bit capacity is above 128
constexpr std::size_t bits_in_use = 88;
constexpr std::size_t bit_capacity = 92;
constexpr std::size_t free_slots = 100;
constexpr std::size_t inline_head = 104;   // the one bucket's head, while there is one bucket
constexpr std::size_t bucket_heads = 112;  // the heads' array with more buckets; null with one
constexpr std::size_t bucket_count = 120;
// The span of the table's bytes the operations write.
constexpr std::size_t first_field = slots;
constexpr std::size_t end_of_fields = bucket_count + 4;
}  // namespace row_map_at

constexpr std::size_t row_map_slot_size = 24;
constexpr std::int32_t row_map_inline_bit_capacity = 128;
constexpr std::int32_t row_map_growth = 16;

// Offsets inside one slot.
namespace row_slot_at {
constexpr std::size_t name = 0;
constexpr std::size_t row = 8;
constexpr std::size_t next = 16;    // the bucket's head before this slot was linked in
constexpr std::size_t bucket = 20;
}  // namespace row_slot_at

// The engine's hash of a name, from its first 32-bit half alone.
std::uint32_t row_map_bucket_hash(std::uint32_t first_half);

// The bucket a name falls in with `bucket_count` buckets (a power of two; 1 or less: bucket 0).
std::int32_t row_map_bucket(engine_name name, std::int32_t bucket_count);

// The row of the first allocated slot holding `name`, lowest index first; null when none.
void* row_map_find(const void* table, engine_name name);

// Appends a slot for (name, row) at the end of the map, growing the slot array by 16 when it
// is full, as part of `change`. On failure `change` holds whatever was written before and
// `reason` (reason_size bytes) says why.
bool row_map_insert(void* table, engine_name name, void* row, char* reason, const engine_allocator& allocator,
                    engine_change& change);

// The same as a change of its own: made whole, or not at all.
bool row_map_insert(void* table, engine_name name, void* row, char* reason, const engine_allocator& allocator);
