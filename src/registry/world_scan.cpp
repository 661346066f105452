// The scan over the pak folder: the Windows file search, the lock around every insertion,
// and the log lines. Parsing and the rules are the portable core's.
#include <windows.h>

#include <cstring>
#include <string_view>

#include "bridge/module.h"
#include "bridge/text.h"
#include "registry/container_file.h"
#include "registry/world_rules.h"
#include "registry/worlds.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "engine texts are UTF-16");

volatile long index_open = 0;

namespace {

quellix::world_table table;
volatile LONG table_full_reports = 0;

struct container_context {
  int added;
};

// One file of a container's directory index: a world when the rules accept it.
void add_world(void* context, std::u16string_view mount_point, std::u16string_view relative_path) {
  quellix::world_entry world;
  if (quellix::make_world(mount_point, relative_path, world) != quellix::world_refusal::none) return;
  quellix::world_insert outcome;
  {
    module_lock_guard hold;
    outcome = quellix::world_table_insert(table, world);
  }
  if (outcome == quellix::world_insert::added) {
    ++static_cast<container_context*>(context)->added;
  } else if (outcome == quellix::world_insert::full && InterlockedIncrement(&table_full_reports) == 1) {
    log_line("map table full at %d; %ls and later worlds not indexed", quellix::world_capacity,
             reinterpret_cast<const wchar_t*>(world.package_path));
  }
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
  do {
    ++scanned;
    char path[MAX_PATH] = {};
    if (!append_bounded(path, sizeof path, paks_dir()) || !append_bounded(path, sizeof path, found.cFileName)) continue;
    container_context context{0};
    quellix::scan_container_file(path, quellix::world_file_suffix, add_world, &context);
    if (context.added > 0) log_line("%s: %d world(s) indexed", found.cFileName, context.added);
  } while (FindNextFileA(search, &found));
  FindClose(search);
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
