// quellix-worlds PAKDIR: the world table the module would build from the .utoc files directly
// in PAKDIR, one line per world in table order (short name, a tab, package path, UTF-8), with
// the module's scan messages on standard error.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "registry/container_batch.h"
#include "registry/container_list.h"
#include "registry/world_table.h"
#include "utf8.h"

namespace {

using namespace quellix;

constexpr const char* usage_text =
    "usage: quellix-worlds PAKDIR\n"
    "Prints the worlds the map registry indexes from the *.utoc files directly in PAKDIR,\n"
    "one line per world in table order: short name, a tab, package path (UTF-8).\n"
    "A summary of the scan goes to standard error.\n"
    "Exit status: 0 after a scan, 2 when PAKDIR cannot be read or on a usage error.\n";

world_table table;  // 10 MB: static, as in the module

struct scan_context {
  std::size_t folder_length;  // every job's path is the folder (joined) and the file name
  int added = 0;              // by the container being handed over
  bool full_reported = false;
};

// Once the table is full and has said so, no later world can change it.
bool add_world(void* context, std::u16string_view short_name, std::u16string_view package_path) {
  auto* scan = static_cast<scan_context*>(context);
  switch (world_table_insert(table, short_name, package_path)) {
    case world_insert::added:
      ++scan->added;
      return true;
    case world_insert::duplicate:
      return true;
    case world_insert::full:
      if (!scan->full_reported) {
        scan->full_reported = true;
        try {
          std::fprintf(stderr, "map table full at %d; %s and later worlds not indexed\n", world_capacity,
                       utf8(std::u16string(package_path).c_str()).c_str());
        } catch (const std::bad_alloc&) {
          std::fprintf(stderr, "map table full at %d; later worlds not indexed\n", world_capacity);
        }
      }
      return false;
  }
  return true;
}

void container_done(void* context, const container_job& job) {
  auto* scan = static_cast<scan_context*>(context);
  if (scan->added > 0) std::fprintf(stderr, "%s: %d world(s) indexed\n", job.path.c_str() + scan->folder_length, scan->added);
  scan->added = 0;
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '\0' || (argv[1][0] == '-' && argv[1][1] == '-')) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  const char* folder = argv[1];
  std::vector<std::string> names;
  if (!list_containers(folder, names)) {
    std::fprintf(stderr, "quellix-worlds: cannot read the folder %s\n", folder);
    return 2;
  }
  if (names.empty()) {
    std::fprintf(stderr, "no containers under %s\n", folder);
    return 0;
  }

  std::vector<container_job> jobs;
  for (const std::string& name : names) jobs.emplace_back().path = join(folder, name);
  scan_context scan{join(folder, "").size()};
  scan_containers_in_order(jobs, container_scan_helpers(jobs.size()), {add_world, container_done, &scan});
  std::fprintf(stderr, "%d container(s) scanned, %d world(s) known\n", int(names.size()), table.world_count);

  for (std::int32_t i = 0; i < table.world_count; ++i) {
    std::string line = utf8(table.entries[i].short_name) + '\t' + utf8(table.entries[i].package_path) + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quellix-worlds: cannot write the world list\n");
    return 2;
  }
  return 0;
}
