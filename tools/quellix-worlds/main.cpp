// quellix-worlds [--explain] PAKDIR: the world table the module would build from the .utoc
// files directly in PAKDIR, one line per world in table order (short name, a tab, package path,
// UTF-8), with the module's scan messages on standard error; with --explain, one line per
// container after the table.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <string>
#include <vector>

#include "base/platform_path.h"
#include "base/text.h"
#include "quellix-worlds/explain.h"
#include "registry/container_batch.h"
#include "registry/container_list.h"
#include "registry/world_table.h"

namespace {

using namespace quellix;

constexpr const char* usage_text =
    "usage: quellix-worlds [--explain] PAKDIR\n"
    "Prints the worlds the map registry indexes from the *.utoc files directly in PAKDIR,\n"
    "one line per world in table order: short name, a tab, package path (UTF-8).\n"
    "A summary of the scan goes to standard error.\n"
    "--explain: after the table, one line per container: its file name, TOC version, flags,\n"
    "mount point, files and worlds indexed, and why it gave none; and the subfolders,\n"
    "which are not scanned.\n"
    "Exit status: 0 after a scan, 2 when PAKDIR cannot be read or on a usage error.\n";

world_table table;  // 10 MB: static, as in the module

struct scan_context {
  std::size_t folder_length;  // every job's path is the folder (joined) and the file name
  int added = 0;              // by the container being handed over
  bool full_reported = false;
  std::vector<container_seen> seen;  // each container as its turn ends
};

// Once the table is full and has said so, no later world can change it.
bool add_world(void* context, const prepared_world& world) {
  auto* scan = static_cast<scan_context*>(context);
  switch (world_table_insert(table, world)) {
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
                       utf8_of(std::u16string(world.package_path).c_str()).c_str());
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
  const char* name = job.path.c_str() + scan->folder_length;
  if (scan->added > 0) std::fprintf(stderr, "%s: %d world(s) indexed\n", name, scan->added);
  if (job.outcome == container_scan::unopened || job.outcome == container_scan::unread) {
    std::fprintf(stderr, "%s: not read: %s\n", name, platform_reason(job.error).c_str());
  }
  try {
    scan->seen.push_back({name, job.path, job.outcome, scan->added, scan->full_reported});
  } catch (const std::bad_alloc&) {
    // Only --explain reads these; it then names fewer containers.
  }
  scan->added = 0;
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  // The system's own separator: after \\?\ a slash would be part of a name.
#ifdef _WIN32
  constexpr const char* separator = "\\";
#else
  constexpr const char* separator = "/";
#endif
  return (last == '/' || last == '\\') ? folder + name : folder + separator + name;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The folder as the user typed it, whatever the code page: argv holds it in the code page.
  utf8_arguments(argc, argv);
#endif
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  bool explain = argc == 3 && std::strcmp(argv[1], "--explain") == 0;
  const char* folder = argv[argc - 1];
  if ((argc != 2 && !explain) || folder[0] == '\0' || (folder[0] == '-' && folder[1] == '-')) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  std::error_code kind_error;
  const std::filesystem::path where = filesystem_path(folder);
  if (std::filesystem::exists(where, kind_error) && !std::filesystem::is_directory(where, kind_error)) {
    std::fprintf(stderr, "quellix-worlds: %s is not a folder; give the pak folder that holds the *.utoc files\n",
                 folder);
    return 2;
  }
  std::vector<std::string> names;
  if (!list_containers(folder, names)) {
    // The system's own reason: a folder that is not there is told from one that may not be read.
    std::error_code why;
    std::filesystem::directory_iterator probe(filesystem_path(folder), why);
    std::fprintf(stderr, "quellix-worlds: cannot read the folder %s: %s\n", folder,
                 why ? why.message().c_str() : "its listing failed part way");
    return 2;
  }
  if (names.empty()) {
    std::fprintf(stderr, "no containers under %s\n", folder);
    if (explain) explain_subfolders(folder, stdout);
    return 0;
  }

  std::vector<container_job> jobs;
  for (const std::string& name : names) jobs.emplace_back().path = join(folder, name);
  scan_context scan{join(folder, "").size(), 0, false, {}};
  scan_containers_in_order(jobs, container_scan_helpers(jobs.size()), {add_world, container_done, &scan});
  std::fprintf(stderr, "%d container(s) scanned, %d world(s) known\n", int(names.size()), table.world_count);

  for (std::int32_t i = 0; i < table.world_count; ++i) {
    std::string line = utf8_of(table.entries[i].short_name) + '\t' + utf8_of(table.entries[i].package_path) + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (explain) {
    explain_containers(scan.seen, stdout);
    explain_subfolders(folder, stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quellix-worlds: cannot write the world list\n");
    return 2;
  }
  return 0;
}
