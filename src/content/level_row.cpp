/*
 * Builds a scenario's row by copying a source row and overwriting the clone's own fields, and
 * raises or lowers the reference counts of the two shared objects a row points to.
 */
#include "content/level_row.h"

#include <atomic>
#include <cstring>

#include "content/engine_memory.h"

namespace quellix {
namespace {

// The engine counts references from several threads; both changes are atomic.
void add_reference(void* row, std::size_t field, std::int32_t delta) {
  auto object = read_at<unsigned char*>(row, field);
  if (!object) return;
  // A null pointer field is skipped. The count sits at shared_object_refs inside the pointed-to
  // object and changes by one atomic add.
  std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(object + shared_object_refs)).fetch_add(delta);
}

}  // namespace

void level_row_fill_clone(void* clone, const void* source, const level_clone_fields& fields) {
  auto bytes = static_cast<unsigned char*>(clone);
  // The shared pointers at 80 and 96 are copied unchanged, so the clone holds them without a
  // reference of its own until level_row_raise_shared runs.
  std::memcpy(bytes, source, level_row_size);
  std::memset(bytes + 8, 0, 8);
  write_at<engine_name>(clone, level_row_at::package, fields.package);
  write_at<engine_name>(clone, level_row_at::short_name, fields.short_name);
  std::memset(bytes + 32, 0, 16);
  write_at<void*>(clone, level_row_at::code_text, fields.code_text);
  write_at<std::int32_t>(clone, level_row_at::code_length, fields.code_length);
  // Capacity is set equal to the length: 6 and 6 for a five-character code with its NUL.
  write_at<std::int32_t>(clone, level_row_at::code_capacity, fields.code_length);
  std::memcpy(bytes + level_row_at::key, fields.key, 16);
  std::memset(bytes + 136, 0, 16);
}

void level_row_raise_shared(void* row) {
  add_reference(row, level_row_at::shared_first, 1);
  add_reference(row, level_row_at::shared_second, 1);
}

void level_row_drop_shared(void* row) {
  add_reference(row, level_row_at::shared_first, -1);
  add_reference(row, level_row_at::shared_second, -1);
}

}  // namespace quellix
