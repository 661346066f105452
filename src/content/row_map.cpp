#include "content/row_map.h"

#include <cstdio>

namespace quellix {
namespace {

constexpr std::int32_t inline_words = row_map_inline_bit_capacity / 32;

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

void change_bit(engine_change& change, const void* table, std::int32_t i, bool set) {
  unsigned char* words = bit_words(table);
  const std::size_t word = static_cast<std::size_t>(i / 32) * 4;
  const std::uint32_t mask = 1u << (i % 32);
  const std::uint32_t old = read_at<std::uint32_t>(words, word);
  change_write_at<std::uint32_t>(change, words, word, set ? (old | mask) : (old & ~mask));
}

// Where the head of `bucket` is kept: the engine's sets keep one bucket's head inline and
// point at an array of heads from two buckets on.
unsigned char* bucket_head(void* table, std::int32_t bucket) {
  if (read_at<std::int32_t>(table, row_map_at::bucket_count) <= 1) {
    return static_cast<unsigned char*>(table) + row_map_at::inline_head;
  }
  return read_at<unsigned char*>(table, row_map_at::bucket_heads) + static_cast<std::size_t>(bucket) * 4;
}

unsigned char* slot_at(const void* table, std::int32_t i) {
  return read_at<unsigned char*>(table, row_map_at::slots) + static_cast<std::size_t>(i) * row_map_slot_size;
}

// A free-list index the engine could have written: a slot of the map that is not in use.
bool is_free_slot(const void* table, std::int32_t i) {
  return i >= 0 && i < read_at<std::int32_t>(table, row_map_at::slot_count) && !bit_is_set(bit_words(table), i);
}

// Takes the first slot of the free list, as the engine does: the list's head moves to the next
// free slot, which then has no previous one. -1 (with `reason`) when the list does not hold.
std::int32_t take_free_slot(void* table, char* reason, engine_change& change) {
  const std::int32_t free_count = read_at<std::int32_t>(table, row_map_at::free_slots);
  const std::int32_t first = read_at<std::int32_t>(table, row_map_at::first_free);
  if (!is_free_slot(table, first)) {
    std::snprintf(reason, reason_size, "the row map's free list does not hold (its first free slot is %d)", first);
    return -1;
  }
  const std::int32_t next = read_at<std::int32_t>(slot_at(table, first), free_slot_at::next);
  if (free_count > 1 && (next == first || !is_free_slot(table, next))) {
    std::snprintf(reason, reason_size, "the row map's free list does not hold (slot %d leads to %d)", first, next);
    return -1;
  }
  change_write_at<std::int32_t>(change, table, row_map_at::first_free, free_count > 1 ? next : -1);
  change_write_at<std::int32_t>(change, table, row_map_at::free_slots, free_count - 1);
  if (free_count > 1) change_write_at<std::int32_t>(change, slot_at(table, next), free_slot_at::previous, -1);
  return first;
}

// Makes room for bit `n` as the engine's bit arrays do. The old heap words go back once the
// change stands.
bool grow_bits(void* table, std::int32_t n, char* reason, const engine_allocator& allocator, engine_change& change) {
  const std::int32_t capacity = read_at<std::int32_t>(table, row_map_at::bit_capacity);
  if (n < capacity) return true;
  const std::int32_t grown = row_map_bit_capacity_for(n + 1);
  if (grown <= row_map_inline_bit_capacity) {
    change_write_at<std::int32_t>(change, table, row_map_at::bit_capacity, grown);
    return true;
  }
  auto* words = static_cast<unsigned char*>(change_alloc(change, static_cast<std::size_t>(grown / 32) * 4, allocator));
  if (!words) {
    std::snprintf(reason, reason_size, "out of memory");
    return false;
  }
  const bool was_inline = capacity <= row_map_inline_bit_capacity;
  const std::int32_t old_words = was_inline ? inline_words : (capacity + 31) / 32;
  std::memcpy(words, bit_words(table), static_cast<std::size_t>(old_words) * 4);
  void* old = was_inline ? nullptr : read_at<void*>(table, row_map_at::bits_pointer);
  // The pointer first: the capacity is what sends a reader from the inline words to it.
  change_write_at<void*>(change, table, row_map_at::bits_pointer, words);
  change_write_at<std::int32_t>(change, table, row_map_at::bit_capacity, grown);
  change_replace(change, old);
  return true;
}

// A new slot at the end: bits and slot array grown as needed. -1 (with `reason`) on failure.
std::int32_t append_slot(void* table, char* reason, const engine_allocator& allocator, engine_change& change) {
  const std::int32_t n = read_at<std::int32_t>(table, row_map_at::slot_count);
  if (!grow_bits(table, n, reason, allocator, change)) return -1;
  const std::int32_t capacity = read_at<std::int32_t>(table, row_map_at::slot_capacity);
  if (n >= capacity) {
    const std::size_t grown = static_cast<std::size_t>(capacity) + row_map_growth;
    void* slots = change_alloc(change, grown * row_map_slot_size, allocator);
    if (!slots) {
      std::snprintf(reason, reason_size, "out of memory");
      return -1;
    }
    void* old = read_at<void*>(table, row_map_at::slots);
    if (n > 0) std::memcpy(slots, old, static_cast<std::size_t>(n) * row_map_slot_size);
    // A reader on another thread sees the old array whole or the new one whole; the old one
    // goes back to the allocator only once the change stands.
    change_write_at<void*>(change, table, row_map_at::slots, slots);
    change_write_at<std::int32_t>(change, table, row_map_at::slot_capacity, static_cast<std::int32_t>(grown));
    change_replace(change, old);
  }
  change_write_at<std::int32_t>(change, table, row_map_at::bits_in_use, n + 1);
  return n;
}

}  // namespace

std::int32_t row_map_bit_capacity_for(std::int32_t bits) {
  const std::int64_t words = (static_cast<std::int64_t>(bits) + 31) / 32;
  if (words <= inline_words) return row_map_inline_bit_capacity;
  const std::int64_t grown = words + 3 * words / 8 + 16;
  return static_cast<std::int32_t>(grown * 32);  // counts the checks let through stay far below 2^31
}

std::uint32_t row_map_bucket_hash(std::uint32_t first_half) {
  std::uint32_t low = first_half & 0xFFFFu;
  std::uint32_t high = first_half >> 16;
  return (low >> 4) + low * 0x10001u + high * 0x80001u;
}

std::int32_t row_map_bucket(engine_name name, std::int32_t bucket_count) {
  if (bucket_count <= 1) return 0;
  return static_cast<std::int32_t>(row_map_bucket_hash(name.low) & static_cast<std::uint32_t>(bucket_count - 1));
}

std::int32_t row_map_index(const void* table, engine_name name) {
  const std::int32_t count = read_at<std::int32_t>(table, row_map_at::slot_count);
  const unsigned char* words = bit_words(table);
  for (std::int32_t i = 0; i < count; ++i) {
    if (bit_is_set(words, i) && read_at<engine_name>(slot_at(table, i), row_slot_at::name) == name) return i;
  }
  return -1;
}

void* row_map_find(const void* table, engine_name name) {
  const std::int32_t i = row_map_index(table, name);
  return i < 0 ? nullptr : read_at<void*>(slot_at(table, i), row_slot_at::row);
}

bool row_map_insert(void* table, engine_name name, void* row, char* reason, const engine_allocator& allocator,
                    engine_change& change) {
  const bool reuse = read_at<std::int32_t>(table, row_map_at::free_slots) > 0;
  const std::int32_t n = reuse ? take_free_slot(table, reason, change) : append_slot(table, reason, allocator, change);
  if (n < 0) return false;

  const std::int32_t bucket = row_map_bucket(name, read_at<std::int32_t>(table, row_map_at::bucket_count));
  unsigned char* head = bucket_head(table, bucket);
  unsigned char filled[row_map_slot_size];
  write_at<engine_name>(filled, row_slot_at::name, name);
  write_at<void*>(filled, row_slot_at::row, row);
  write_at<std::int32_t>(filled, row_slot_at::next, read_at<std::int32_t>(head, 0));
  write_at<std::int32_t>(filled, row_slot_at::bucket, bucket);
  change_write(change, slot_at(table, n), filled, sizeof filled);
  change_bit(change, table, n, true);
  // The slot is whole before the count or the chain can lead a reader to it.
  if (!reuse) change_write_at<std::int32_t>(change, table, row_map_at::slot_count, n + 1);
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

bool row_map_remove(void* table, std::int32_t index, char* reason, engine_change& change) {
  const std::int32_t count = read_at<std::int32_t>(table, row_map_at::slot_count);
  unsigned char* slot = slot_at(table, index);
  const std::int32_t bucket = read_at<std::int32_t>(slot, row_slot_at::bucket);
  const std::int32_t buckets = read_at<std::int32_t>(table, row_map_at::bucket_count);
  if (bucket < 0 || bucket >= (buckets < 1 ? 1 : buckets)) {
    std::snprintf(reason, reason_size, "the row map's slot %d names bucket %d of %d", index, bucket, buckets);
    return false;
  }
  // The link that leads to the slot: the bucket's head, or the slot before it in the chain.
  unsigned char* link = bucket_head(table, bucket);
  for (std::int32_t steps = 0; read_at<std::int32_t>(link, 0) != index; ++steps) {
    const std::int32_t at = read_at<std::int32_t>(link, 0);
    if (at < 0 || at >= count || steps > count) {
      std::snprintf(reason, reason_size, "the row map's bucket %d does not lead to slot %d", bucket, index);
      return false;
    }
    link = slot_at(table, at) + row_slot_at::next;
  }
  change_write_at<std::int32_t>(change, link, 0, read_at<std::int32_t>(slot, row_slot_at::next));

  const std::int32_t free_count = read_at<std::int32_t>(table, row_map_at::free_slots);
  const std::int32_t first = read_at<std::int32_t>(table, row_map_at::first_free);
  if (free_count > 0 && is_free_slot(table, first)) {
    change_write_at<std::int32_t>(change, slot_at(table, first), free_slot_at::previous, index);
  }
  const std::int32_t links[2] = {-1, free_count > 0 ? first : -1};
  change_write(change, slot + free_slot_at::previous, links, sizeof links);
  change_write_at<std::int32_t>(change, table, row_map_at::first_free, index);
  change_write_at<std::int32_t>(change, table, row_map_at::free_slots, free_count + 1);
  change_bit(change, table, index, false);
  return true;
}

}  // namespace quellix
