#include "registry/world_table.h"

#include <cstring>

#include "registry/ascii_case.h"

namespace quellix {
namespace {

constexpr std::uint32_t slot_mask = world_index_slots - 1;

// Every world a scan finds passes through here with the whole field of its texts.
std::u16string_view as_c_text(std::u16string_view text) {
  std::size_t zero = text.size();
  any_place_of(text.data(), text.size(), u'\0', [&](std::size_t i) {
    zero = i;
    return true;
  });
  return text.substr(0, zero);
}

// The folded text four code units at a time, each word mixed in with a multiply; the product's
// top half, which every bit of the state reaches, is the hash.
std::uint32_t folded_hash(std::u16string_view text) {
  constexpr std::uint64_t odd = 0x9E3779B97F4A7C15u;
  auto mix = [](std::uint64_t h, std::uint64_t units) {
    h = (h ^ ascii_lower_lanes(units)) * odd;
    return h ^ (h >> 32);
  };
  std::uint64_t h = text.size();
  std::size_t i = 0;
  for (; text.size() - i >= 4; i += 4) h = mix(h, load_lanes(text.data() + i, 4));
  if (i < text.size()) h = mix(h, load_lanes(text.data() + i, text.size() - i));
  return std::uint32_t((h * odd) >> 32);
}

// Whether the terminated `stored` text equals `text` (no zero in it) ignoring case. A zero in
// `stored` before the end of `text` folds to itself and so differs from `text`.
bool equal_folded(const char16_t* stored, std::u16string_view text) {
  return equal_ignoring_ascii_case(stored, text.data(), text.size()) && stored[text.size()] == 0;
}

// The same a character at a time: the comparison of the passes the indexes replace.
bool equal_folded_by_char(const char16_t* stored, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (stored[i] == 0 || ascii_lower(stored[i]) != ascii_lower(text[i])) return false;
  }
  return stored[text.size()] == 0;
}

// The slot holding the first entry named `name`, or the empty slot where it would go.
std::uint32_t short_name_slot(const world_table& t, std::u16string_view name, std::uint32_t hash) {
  std::uint32_t i = hash & slot_mask;
  while (t.short_name_slots[i] != 0 && !equal_folded(t.entries[t.short_name_slots[i] - 1].short_name, name)) {
    i = (i + 1) & slot_mask;
  }
  return i;
}

std::uint32_t package_path_slot(const world_table& t, std::u16string_view path, std::uint32_t hash) {
  std::uint32_t i = hash & slot_mask;
  for (;;) {
    const world_path_slot& s = t.package_path_slots[i];
    if (s.entry == 0 || (s.hash == hash && equal_folded(t.entries[s.entry - 1].package_path, path))) return i;
    i = (i + 1) & slot_mask;
  }
}

void copy_terminated(std::u16string_view text, char16_t* out) {
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  out[text.size()] = 0;
}

}  // namespace

prepared_world prepare_world(std::u16string_view short_name, std::u16string_view package_path) {
  std::u16string_view path = as_c_text(package_path.substr(0, world_package_path_chars - 1));
  std::u16string_view name = as_c_text(short_name.substr(0, world_short_name_chars - 1));
  return {name, path, folded_hash(name), folded_hash(path)};
}

world_insert world_table_insert(world_table& t, const prepared_world& world) {
  std::uint32_t path_slot = package_path_slot(t, world.package_path, world.package_path_hash);
  if (t.package_path_slots[path_slot].entry != 0) return world_insert::duplicate;
  if (t.world_count >= world_capacity) return world_insert::full;

  std::int32_t at = t.world_count;
  world_entry& stored = t.entries[at];
  // Only the texts are copied: past its terminator an entry holds nothing a reader uses, and
  // writing all 1280 bytes of every entry was a large part of a scan's cost.
  copy_terminated(world.package_path, stored.package_path);
  copy_terminated(world.short_name, stored.short_name);
  t.package_path_slots[path_slot] = {world.package_path_hash, std::uint32_t(at) + 1};
  std::uint32_t name_slot = short_name_slot(t, world.short_name, world.short_name_hash);
  if (t.short_name_slots[name_slot] == 0) t.short_name_slots[name_slot] = std::uint32_t(at) + 1;
  t.world_count = at + 1;
  return world_insert::added;
}

world_insert world_table_insert(world_table& t, std::u16string_view short_name, std::u16string_view package_path) {
  return world_table_insert(t, prepare_world(short_name, package_path));
}

prepared_world prepare_world(const world_entry& world) {
  return prepare_world(std::u16string_view(world.short_name, world_short_name_chars),
                       std::u16string_view(world.package_path, world_package_path_chars));
}

world_insert world_table_insert(world_table& t, const world_entry& world) {
  return world_table_insert(t, prepare_world(world));
}

void world_table_clear(world_table& t) {
  t.world_count = 0;
  std::memset(t.short_name_slots, 0, sizeof t.short_name_slots);
  std::memset(t.package_path_slots, 0, sizeof t.package_path_slots);
}

void world_table_copy(const world_table& from, world_table& to) {
  if (&from == &to) return;
  std::memcpy(to.entries, from.entries, sizeof(world_entry) * std::size_t(from.world_count));
  std::memcpy(to.short_name_slots, from.short_name_slots, sizeof to.short_name_slots);
  std::memcpy(to.package_path_slots, from.package_path_slots, sizeof to.package_path_slots);
  to.world_count = from.world_count;
}

std::int32_t world_table_find(const world_table& t, std::u16string_view short_name) {
  std::u16string_view name = as_c_text(short_name);
  std::uint32_t entry = t.short_name_slots[short_name_slot(t, name, folded_hash(name))];
  return std::int32_t(entry) - 1;
}

bool world_table_has_path(const world_table& t, std::u16string_view package_path) {
  std::u16string_view path = as_c_text(package_path);
  return t.package_path_slots[package_path_slot(t, path, folded_hash(path))].entry != 0;
}

std::int32_t world_table_find_linear(const world_table& t, std::u16string_view short_name) {
  std::u16string_view name = as_c_text(short_name);
  for (std::int32_t i = 0; i < t.world_count; ++i) {
    if (equal_folded_by_char(t.entries[i].short_name, name)) return i;
  }
  return -1;
}

bool world_table_has_path_linear(const world_table& t, std::u16string_view package_path) {
  std::u16string_view path = as_c_text(package_path);
  for (std::int32_t i = 0; i < t.world_count; ++i) {
    if (equal_folded_by_char(t.entries[i].package_path, path)) return true;
  }
  return false;
}

}  // namespace quellix
