// Feeds arbitrary bytes to the container parser twice: as a whole .utoc file and as a bare
// directory index. Every reported file goes through the world rules into a world table.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registry/container_file.h"
#include "registry/toc_index.h"
#include "registry/world_rules.h"
#include "registry/world_table.h"

namespace {

quellix::world_table table;

void on_file(void*, std::u16string_view mount_point, std::u16string_view relative_path) {
  quellix::world_entry world;
  if (quellix::make_world(mount_point, relative_path, world) == quellix::world_refusal::none) {
    quellix::world_table_insert(table, world);
    quellix::world_table_find(table, world.short_name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quellix::scan_container_bytes(data, size, quellix::world_file_suffix, on_file, nullptr);
  quellix::walk_directory_index(data, size, u"", on_file, nullptr);
  if (table.world_count > 0) quellix::world_table_clear(table);
  return 0;
}
