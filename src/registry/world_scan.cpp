// The scan over the pak folder: the Windows file search, the lock around every insertion,
// and the log lines. Parsing and the rules are the portable core's.
#include <windows.h>

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "bridge/module.h"
#include "bridge/text.h"
#include "registry/container_batch.h"
#include "registry/world_rules.h"
#include "registry/worlds.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "engine texts are UTF-16");

volatile long index_open = 0;

namespace {

quellix::world_table table;
volatile LONG table_full_reports = 0;

struct container_progress {
  int added;  // worlds the container being handed over added so far
};

// One world of a container into the table, under the lock the engine threads' lookups take.
void add_world(void* context, std::u16string_view short_name, std::u16string_view package_path) {
  quellix::world_insert outcome;
  {
    module_lock_guard hold;
    outcome = quellix::world_table_insert(table, short_name, package_path);
  }
  if (outcome == quellix::world_insert::added) {
    ++static_cast<container_progress*>(context)->added;
  } else if (outcome == quellix::world_insert::full && InterlockedIncrement(&table_full_reports) == 1) {
    wchar_t text[quellix::world_package_path_chars] = {};  // as the table would have held it
    package_path.copy(reinterpret_cast<char16_t*>(text), quellix::world_package_path_chars - 1);
    log_line("map table full at %d; %ls and later worlds not indexed", quellix::world_capacity, text);
  }
}

void container_done(void* context, const quellix::container_job& job) {
  auto* progress = static_cast<container_progress*>(context);
  // Every job's path is paks_dir followed by the container's file name.
  if (progress->added > 0) log_line("%s: %d world(s) indexed", job.path.c_str() + std::strlen(paks_dir()), progress->added);
  progress->added = 0;
}

std::u16string_view view_of(const wchar_t* name) {
  return {reinterpret_cast<const char16_t*>(name), std::wcslen(name)};
}

}  // namespace

void scan_containers() {
  ensure_started();
  char pattern[MAX_PATH] = {};
  WIN32_FIND_DATAA found;
  HANDLE search = INVALID_HANDLE_VALUE;
  if (append_bounded(pattern, sizeof pattern, paks_dir()) && append_bounded(pattern, sizeof pattern, "*.utoc")) {
    search = FindFirstFileA(pattern, &found);
  }
  if (search == INVALID_HANDLE_VALUE) {
    log_line("no containers under %s", paks_dir());
    return;
  }
  int scanned = 0;
  std::vector<quellix::container_job> jobs;
  try {
    do {
      ++scanned;
      char path[MAX_PATH] = {};
      if (!append_bounded(path, sizeof path, paks_dir()) || !append_bounded(path, sizeof path, found.cFileName)) continue;
      jobs.emplace_back().path = path;
    } while (FindNextFileA(search, &found));
  } catch (const std::bad_alloc&) {
    // The containers listed so far are scanned; the count says how many were found.
  }
  FindClose(search);
  container_progress progress{0};
  quellix::scan_containers_in_order(jobs, quellix::container_scan_helpers(jobs.size()),
                                    {add_world, container_done, &progress});
  log_line("%d container(s) scanned, %d world(s) known", scanned, world_count());
}

void rescan_worlds() {
  if (!index_open) return;
  {
    module_lock_guard hold;
    quellix::world_table_clear(table);
  }
  scan_containers();
}

bool world_known(const wchar_t* name) {
  module_lock_guard hold;
  return quellix::world_table_find(table, view_of(name)) >= 0;
}

bool world_package_path(const wchar_t* name, wchar_t* out) {
  module_lock_guard hold;
  std::int32_t index = quellix::world_table_find(table, view_of(name));
  if (index < 0) return false;
  std::memcpy(out, table.entries[index].package_path, sizeof table.entries[index].package_path);
  return true;
}

std::int32_t world_count() { return table.world_count; }

bool world_entry_at(std::int32_t index, quellix::world_entry* out) {
  module_lock_guard hold;
  if (index < 0 || index >= table.world_count) return false;
  *out = table.entries[index];
  return true;
}
