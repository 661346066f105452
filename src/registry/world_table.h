#pragma once
// The table of known worlds: 8192 entries in the order they were found, `world_count` of them
// in use from index 0 without gaps, no two with package paths equal ignoring case. A lookup
// by short name gives the first entry of that name in table order.
//
// Beside the entries, two hashed indexes make a lookup and a duplicate check O(1): folded
// short name -> first entry of that name, and folded package path -> entry. "Ignoring case"
// folds the ASCII letters A-Z/a-z only, as the C locale's wide-character comparison does
// (_wcsicmp); other characters compare as they are.
//
// No locking inside: the caller holds the module's lock around every insert, clear and find,
// since engine threads look names up while a scan fills the table. A table with static
// storage (all zero) is a valid empty table.

#include <cstdint>
#include <string_view>

#include "registry/world_entry.h"

namespace quellix {

inline constexpr std::int32_t world_capacity = 8192;
inline constexpr std::uint32_t world_index_slots = 2 * world_capacity;  // a power of two

struct world_path_slot {
  std::uint32_t hash;
  std::uint32_t entry;  // entry index + 1; 0 is an empty slot
};

struct world_table {
  world_entry entries[world_capacity];
  std::int32_t world_count;
  std::uint32_t short_name_slots[world_index_slots];  // entry index + 1 of the first of that name
  world_path_slot package_path_slots[world_index_slots];
};

enum class world_insert {
  added,
  duplicate,  // a world of the same package path (ignoring case) is already there
  full,       // 8192 worlds already: the caller reports it
};

// A world made ready for the table away from it: its texts as the table keeps them (each cut to
// fit its field and ending at its first zero) and their folded hashes. A scan prepares its
// worlds on the threads that find them, so that the thread filling the table, one container
// after another, does no more than probe and copy.
struct prepared_world {
  std::u16string_view short_name;
  std::u16string_view package_path;
  std::uint32_t short_name_hash;
  std::uint32_t package_path_hash;
};

prepared_world prepare_world(std::u16string_view short_name, std::u16string_view package_path);

// The same for a world's terminated texts: each is read once, up to its terminator.
prepared_world prepare_world(const world_entry& world);

// Appends a prepared world, as world_table_insert does with its texts.
world_insert world_table_insert(world_table& table, const prepared_world& world);

// Appends one world (terminated texts; one that fills its whole field is cut to fit) unless its package path is already there (checked first) or the table
// is full.
world_insert world_table_insert(world_table& table, const world_entry& world);

// The same from the two texts, each ending at its first zero or cut to fit its field.
world_insert world_table_insert(world_table& table, std::u16string_view short_name, std::u16string_view package_path);

// Empties the table (world_count 0) and its indexes.
void world_table_clear(world_table& table);

// Makes `to` hold the same worlds as `from`, with the same indexes.
void world_table_copy(const world_table& from, world_table& to);

// Index of the first entry whose short name equals `short_name` ignoring case, or -1. The
// name ends at its first zero character, if any, as a C text would.
std::int32_t world_table_find(const world_table& table, std::u16string_view short_name);

// Whether an entry's package path equals `package_path` ignoring case.
bool world_table_has_path(const world_table& table, std::u16string_view package_path);

// The passes over the entries that the indexes replace; kept as the reference the indexes
// are checked and measured against.
std::int32_t world_table_find_linear(const world_table& table, std::u16string_view short_name);
bool world_table_has_path_linear(const world_table& table, std::u16string_view package_path);

}  // namespace quellix
