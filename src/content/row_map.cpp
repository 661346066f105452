#include "content/row_map.h"

#include <cstdio>

namespace {

// The allocation bits live inline up to 128 and behind a pointer above that.
unsigned char* bit_words(const void* table) {
  auto base = static_cast<unsigned char*>(const_cast<void*>(table));
  if (read_at<std::int32_t>(table, row_map_at::bit_capacity) <= row_map_inline_bit_capacity) {
    return base + row_map_at::inline_bits;
  }
  return read_at<unsigned char*>(table, row_map_at::bits_pointer);
}

bool bit_is_set(const unsigned char* words, std::int32_t i) {
  if (!words) return false;
  return (read_at<std::uint32_t>(words, static_cast<std::size_t>(i / 32) * 4) >> (i % 32)) & 1u;
}

// Where the head of `bucket` is kept: the engine's sets keep one bucket's head inline and
// point at an array of heads from two buckets on.
unsigned char* bucket_head(void* table, std::int32_t bucket) {
  if (read_at<std::int32_t>(table, row_map_at::bucket_count) <= 1) {
    return static_cast<unsigned char*>(table) + row_map_at::inline_head;
  }
  return read_at<unsigned char*>(table, row_map_at::bucket_heads) + static_cast<std::size_t>(bucket) * 4;
}

}  // namespace

std::uint32_t row_map_bucket_hash(std::uint32_t first_half) {
  std::uint32_t low = first_half & 0xFFFFu;
  std::uint32_t high = first_half >> 16;
  return (low >> 4) + low * 0x10001u + high * 0x80001u;
}

std::int32_t row_map_bucket(engine_name name, std::int32_t bucket_count) {
  if (bucket_count <= 1) return 0;
  return static_cast<std::int32_t>(row_map_bucket_hash(name.low) & static_cast<std::uint32_t>(bucket_count - 1));
}

void* row_map_find(const void* table, engine_name name) {
  const std::int32_t count = read_at<std::int32_t>(table, row_map_at::slot_count);
  const unsigned char* words = bit_words(table);
  const auto* slots = read_at<const unsigned char*>(table, row_map_at::slots);
  for (std::int32_t i = 0; i < count; ++i) {
    if (!bit_is_set(words, i)) continue;
    const unsigned char* slot = slots + static_cast<std::size_t>(i) * row_map_slot_size;
    if (read_at<engine_name>(slot, row_slot_at::name) == name) return read_at<void*>(slot, row_slot_at::row);
  }
  return nullptr;
}

bool row_map_insert(void* table, engine_name name, void* row, char* reason, const engine_allocator& allocator,
                    engine_change& change) {
  const std::int32_t free_slots = read_at<std::int32_t>(table, row_map_at::free_slots);
  if (free_slots != 0) {
    std::snprintf(reason, reason_size, "the row map has free slots (%d); not handled", free_slots);
    return false;
  }
  const std::int32_t n = read_at<std::int32_t>(table, row_map_at::slot_count);
  if (static_cast<std::int64_t>(n) + 1 > read_at<std::int32_t>(table, row_map_at::bit_capacity)) {
    std::snprintf(reason, reason_size, "the row map's allocation bits are full (%d)", n);
    return false;
  }
  const std::int32_t capacity = read_at<std::int32_t>(table, row_map_at::slot_capacity);
  if (n >= capacity) {
    const std::size_t grown = static_cast<std::size_t>(capacity) + row_map_growth;
    void* slots = change_alloc(change, grown * row_map_slot_size, allocator);
    if (!slots) {
      std::snprintf(reason, reason_size, "out of memory");
      return false;
    }
    void* old = read_at<void*>(table, row_map_at::slots);
    if (n > 0) std::memcpy(slots, old, static_cast<std::size_t>(n) * row_map_slot_size);
    // A reader on another thread sees the old array whole or the new one whole; the old one
    // goes back to the allocator only once the change stands.
    change_write_at<void*>(change, table, row_map_at::slots, slots);
    change_write_at<std::int32_t>(change, table, row_map_at::slot_capacity, static_cast<std::int32_t>(grown));
    change_replace(change, old);
  }

  const std::int32_t bucket = row_map_bucket(name, read_at<std::int32_t>(table, row_map_at::bucket_count));
  unsigned char* head = bucket_head(table, bucket);
  unsigned char* slot = read_at<unsigned char*>(table, row_map_at::slots) + static_cast<std::size_t>(n) * row_map_slot_size;
  unsigned char filled[row_map_slot_size];
  write_at<engine_name>(filled, row_slot_at::name, name);
  write_at<void*>(filled, row_slot_at::row, row);
  write_at<std::int32_t>(filled, row_slot_at::next, read_at<std::int32_t>(head, 0));
  write_at<std::int32_t>(filled, row_slot_at::bucket, bucket);
  change_write(change, slot, filled, sizeof filled);
  unsigned char* words = bit_words(table);
  const std::size_t word = static_cast<std::size_t>(n / 32) * 4;
  change_write_at<std::uint32_t>(change, words, word, read_at<std::uint32_t>(words, word) | (1u << (n % 32)));
  change_write_at<std::int32_t>(change, table, row_map_at::bits_in_use, n + 1);
  // The slot is whole before the count or the chain can lead a reader to it.
  change_write_at<std::int32_t>(change, table, row_map_at::slot_count, n + 1);
  change_write_at<std::int32_t>(change, head, 0, n);
  return true;
}

bool row_map_insert(void* table, engine_name name, void* row, char* reason, const engine_allocator& allocator) {
  engine_change change;
  if (!row_map_insert(table, name, row, reason, allocator, change)) {
    change_undo(change, allocator);
    return false;
  }
  change_commit(change, allocator);
  return true;
}
