// Feeds arbitrary bytes to the container parser twice: as a whole .utoc file and as a bare
// directory index. Every reported file goes through the world rules into a world table. The
// bare index is also walked by following every file chain, which must report the same files
// in the same order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

struct report {
  std::u16string mount_point;
  std::u16string path;
  bool operator==(const report&) const = default;
};

void record(void* context, std::u16string_view mount_point, std::u16string_view relative_path) {
  static_cast<std::vector<report>*>(context)->push_back({std::u16string(mount_point), std::u16string(relative_path)});
  on_file(nullptr, mount_point, relative_path);
}

void walk_both_ways(const std::uint8_t* data, std::size_t size, std::u16string_view suffix) {
  std::vector<report> walked, by_chains;
  quellix::index_walk a = quellix::walk_directory_index(data, size, suffix, record, &walked);
  quellix::index_walk b = quellix::walk_directory_index_by_chains(data, size, suffix, record, &by_chains);
  if (a != b || walked != by_chains) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quellix::scan_container_bytes(data, size, quellix::world_file_suffix, on_file, nullptr);
  walk_both_ways(data, size, u"");
  walk_both_ways(data, size, quellix::world_file_suffix);
  if (table.world_count > 0) quellix::world_table_clear(table);
  return 0;
}
