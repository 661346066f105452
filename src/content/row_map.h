// The levels table's row map: slots of (row name, row pointer, bucket chain), allocation bits
// marking the slots in use, and hash buckets over the names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "content/engine_change.h"
#include "content/engine_memory.h"
#include "host/build.h"

namespace quellix {

// Byte offsets in the levels table object.
namespace row_map_at {
constexpr std::size_t slots = 48;          // pointer to the slot array
constexpr std::size_t slot_count = 56;     // slots in use, free ones included
constexpr std::size_t slot_capacity = 60;
constexpr std::size_t inline_bits = 64;    // 128 bits, used while the bit capacity is 128 or less
constexpr std::size_t bits_pointer = 80;   // the bits, when the bit capacity is above 128
constexpr std::size_t bits_in_use = 88;
constexpr std::size_t bit_capacity = 92;
constexpr std::size_t first_free = 96;     // the head of the free slots' list, while there are any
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

// A free slot holds, in place of its name, the links of the free list: the previous free slot and
// the next one (-1 for none).
namespace free_slot_at {
constexpr std::size_t previous = 0;
constexpr std::size_t next = 4;
}  // namespace free_slot_at

// The bit capacity the engine gives a bit array that must hold `bits`: the 128 inline bits while
// they suffice, else a heap array of whole 32-bit words with the engine's slack (the words
// needed, three eighths more, and 16).
std::int32_t row_map_bit_capacity_for(std::int32_t bits);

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

// Adds a slot for (name, row) as the engine adds one, as part of `change`: the first slot of the
// free list when there is one, else a new slot at the end, the allocation bits grown (inline to
// heap, heap to a larger heap) and the slot array grown by 16 as needed; then linked at the head
// of its bucket. On failure `change` holds whatever was written before and `reason`
// (reason_size bytes) says why.
bool row_map_insert(void* table, engine_name name, void* row, char* reason, const engine_allocator& allocator,
                    engine_change& change);

// The same as a change of its own: made whole, or not at all.
bool row_map_insert(void* table, engine_name name, void* row, char* reason, const engine_allocator& allocator);

// The index of the first allocated slot holding `name`, or -1.
std::int32_t row_map_index(const void* table, engine_name name);

// Removes slot `index` (allocated) as the engine removes one, as part of `change`: unlinked from
// its bucket's chain, put at the head of the free list, its allocation bit cleared. The row it
// pointed at is the caller's. False, with `reason`, when the bucket's chain does not lead to it.
bool row_map_remove(void* table, std::int32_t index, char* reason, engine_change& change);

}  // namespace quellix
