// The scan over the pak folder: the Windows file search, the table a scan builds and publishes,
// and the log lines. Parsing and the rules are the portable core's.
//
// Two tables: the live one, which engine threads search under module_lock, and the spare one,
// which a scan fills while lookups go on answering from the live one. A finished scan makes its
// table live by swapping one pointer under module_lock; since every reader holds the lock for
// its whole search, no reader is inside the old table once the swap is done, and the old table
// becomes the next scan's spare. One scan at a time (scan_lock), so the spare has one writer.
//
// Each scan keeps, per container, the worlds its walk gave and what identified its file; the
// next scan reads only the containers whose file is not provably the same (container_keep.h).
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_rule.h"
#include "base/platform_path.h"
#include "base/utf8_text.h"
#include "host/lock.h"
#include "host/module.h"
#include "registry/container_batch.h"
#include "registry/container_keep.h"
#include "registry/world_rules.h"
#include "registry/worlds.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "engine texts are UTF-16");

volatile long index_open = 0;

namespace {

quellix::world_table tables[2];
quellix::world_table* live = &tables[0];  // changed only under module_lock (and scan_lock)
SRWLOCK scan_lock = SRWLOCK_INIT;
quellix::kept_containers kept;  // under scan_lock

// Containers mounted from outside the pak folder, in the order they were added: indexed after the
// pak folder's, as the engine mounts them after it. Under scan_lock.
struct mounted_container {
  std::wstring full_path;  // as the system resolves it, for telling one from another
  std::string path;        // as the scan opens it (UTF-8)
};
std::vector<mounted_container> mounted_elsewhere;
// Containers of the pak folder whose pak was unmounted: the engine can no longer load their
// worlds, so scans leave them out until the pak is mounted again. As the scan opens them.
std::vector<std::string> unmounted_in_folder;
// What each container of the last scan added to the table, for the status reply.
SRWLOCK counts_lock = SRWLOCK_INIT;
std::vector<std::pair<std::string, int>> last_counts;
volatile LONG table_full_reports = 0;
volatile LONG containers_scanned = 0;  // by the last scan, for the status reply

// The lines a scan logs, kept until the scan is over and then appended in one write: the log
// file is never opened while a scan is adding worlds.
class scan_lines {
 public:
  void add(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(ms_printf, 2, 3)))
#endif
  {
    char line[2048];  // a 512-unit path as UTF-8 and a container's name; longer ones are kept whole
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    std::size_t length = std::min<std::size_t>(std::size_t(n), sizeof line - 2);
    line[length++] = '\n';
    try {
      if (std::size_t(n) > sizeof line - 2) {
        std::string whole(std::size_t(n) + 1, '\0');
        va_start(args, format);
        std::vsnprintf(whole.data(), whole.size(), format, args);
        va_end(args);
        whole.back() = '\n';
        text_ += whole;
        return;
      }
      text_.append(line, length);
    } catch (const std::bad_alloc&) {
      // No room to keep it: what is kept goes out now, in order, and this line after it.
      flush();
      log_lines(line, length);
    }
  }

  void flush() {
    log_lines(text_.data(), text_.size());
    text_.clear();
  }

 private:
  std::string text_;
};

struct scan_state {
  quellix::world_table* table;  // the spare table being filled
  scan_lines lines;
  int added;  // worlds the container being handed over added so far
  std::vector<std::pair<std::string, int>> counts = {};  // each container's worlds, in order
};

// The path reduced by the one rule (whole, "." and ".." gone, as Windows reduces it), at any
// length; empty when it names no file.
std::wstring full_path_of(const wchar_t* path) {
  const reduced_path reduced = reduced_platform_path(path);
  if (reduced.refusal != path_refusal::none) return {};
  return std::wstring(reduced.full.begin(), reduced.full.end());
}

std::u16string_view u16(const std::wstring& text) { return {reinterpret_cast<const char16_t*>(text.data()), text.size()}; }

// Two reduced paths, compared as the file system compares names.
bool same_path(const std::wstring& a, const std::wstring& b) { return ::same_path(u16(a), u16(b)); }

// The folder part of a full path, its last backslash included.
std::wstring folder_of(const std::wstring& full) { return full.substr(0, full.find_last_of(L'\\') + 1); }

// A UTF-8 path (paks_dir, a path the scan opens) reduced as any other, for comparing.
std::wstring widened(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring wide(std::size_t(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  const bool folder = wide.back() == L'\\';
  std::wstring full = full_path_of(wide.c_str());
  return folder && !full.empty() && full.back() != L'\\' ? full + L'\\' : full;
}

// The path the scan opens a container by: the UTF-8 of its full path, as every path it opens.
bool scan_path(const std::wstring& full, std::string& out) {
  try {
    out = utf8_of(std::wstring_view(full));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Two paths as the scan holds them (UTF-8), compared as the file system compares names.
bool same_scan_path(const std::string& a, const std::string& b) {
  return same_path(widened(a.c_str()), widened(b.c_str()));
}

bool unmounted(const std::string& path) {
  for (const std::string& u : unmounted_in_folder) {
    if (same_scan_path(u, path)) return true;
  }
  return false;
}

// One world of a container into the spare table: no engine thread reads it, so no lock. Once
// the table is full (and that has been reported), no later world can change it.
bool add_world(void* context, const quellix::prepared_world& world) {
  auto* scan = static_cast<scan_state*>(context);
  quellix::world_insert outcome = quellix::world_table_insert(*scan->table, world);
  if (outcome == quellix::world_insert::added) {
    ++scan->added;
  } else if (outcome == quellix::world_insert::full) {
    if (InterlockedIncrement(&table_full_reports) == 1) {
      char16_t text[quellix::world_package_path_chars] = {};  // as the table would have held it
      world.package_path.copy(text, quellix::world_package_path_chars - 1);
      scan->lines.add("map table full at %d; %s and later worlds not indexed", quellix::world_capacity,
                      utf8_path(text).c_str());
    }
    return false;
  }
  return true;
}

void container_done(void* context, const quellix::container_job& job) {
  auto* scan = static_cast<scan_state*>(context);
  // A pak folder container by its file name, one mounted from elsewhere by its whole path.
  std::size_t folder = std::strlen(paks_dir());
  const char* name = job.path.compare(0, folder, paks_dir()) == 0 ? job.path.c_str() + folder : job.path.c_str();
  if (scan->added > 0) scan->lines.add("%s: %d world(s) indexed", name, scan->added);
  try {
    scan->counts.emplace_back(job.path, scan->added);
  } catch (const std::bad_alloc&) {
    // The status shows no count for it.
  }
  // A container the platform would not open or read is named, with its reason.
  if (job.outcome == quellix::container_scan::unopened || job.outcome == quellix::container_scan::unread) {
    // No code from the system: its index could not be held in memory, or the file was cut meanwhile.
    const std::string reason = job.error ? platform_reason(job.error) : "its index could not be read whole";
    scan->lines.add("%s: not read: %s", name, reason.c_str());
  }
  scan->added = 0;
}

std::u16string_view view_of(const wchar_t* name) {
  return {reinterpret_cast<const char16_t*>(name), std::wcslen(name)};
}

std::int64_t ticks(FILETIME t) { return std::int64_t(std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime); }

// What the search gives of a file for free: its size and times (no file id; opening each file
// to ask would cost what the rescan saves).
quellix::file_identity identity_of(const WIN32_FIND_DATAW& found) {
  return {true, std::uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow, ticks(found.ftLastWriteTime),
          ticks(found.ftCreationTime), 0};
}

// The pak folder's containers in the order the file search gives them, each with its identity;
// false when nothing matches, with the platform's code in `error` (ERROR_FILE_NOT_FOUND for a
// folder without any). `scanned` counts every match, listed or not.
bool list_pak_folder(std::vector<quellix::container_job>& jobs, int& scanned, DWORD& error) {
  error = ERROR_PATH_NOT_FOUND;
  const std::string folder = paks_dir();
  if (folder.empty()) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(platform_path(std::string_view(folder + "*.utoc")).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  try {
    do {
      const std::string path = folder + utf8_of(std::wstring_view(found.cFileName));
      if (unmounted(path)) continue;
      ++scanned;
      quellix::container_job& job = jobs.emplace_back();
      job.path = path;
      job.identity = identity_of(found);
    } while (FindNextFileW(search, &found));
  } catch (const std::bad_alloc&) {
    // The containers listed so far are scanned; the count says how many were found.
  }
  FindClose(search);
  return true;
}

// Builds a table from the pak folder, starting from a copy of the live one or from empty, and
// makes it live. The log lines go out after the swap, in one append.
void build_and_publish(bool keep_live_worlds) {
  ensure_started();
  lock_hold one_scan_at_a_time(scan_lock);
  quellix::world_table* spare = live == &tables[0] ? &tables[1] : &tables[0];
  // Only scans change `live`, and this one holds scan_lock: reading it here needs no more.
  if (keep_live_worlds) {
    quellix::world_table_copy(*live, *spare);
  } else {
    quellix::world_table_clear(*spare);
  }
  std::vector<quellix::container_job> jobs;
  int scanned = 0;
  scan_state scan{spare, {}, 0};
  std::int64_t listed_at = quellix::file_clock_now();
  DWORD list_error = ERROR_SUCCESS;
  bool any = list_pak_folder(jobs, scanned, list_error);
  if (!any) {
    log_line("no containers under %s", paks_dir());
    if (list_error != ERROR_FILE_NOT_FOUND && list_error != ERROR_NO_MORE_FILES) {
      log_line("%s could not be listed: %s", paks_dir(), platform_reason(list_error).c_str());
    }
  }
  try {
    for (const mounted_container& m : mounted_elsewhere) {
      quellix::container_job& job = jobs.emplace_back();
      job.path = m.path;
      job.identity = quellix::identify_file(m.path.c_str());
      ++scanned;
    }
  } catch (const std::bad_alloc&) {
    // The containers listed so far are scanned.
  }
  // With nothing listed, nothing is kept either.
  quellix::rescan_containers(jobs, kept, listed_at, quellix::container_scan_helpers(jobs.size()),
                             {add_world, container_done, &scan});
  {
    lock_hold hold(module_lock());
    live = spare;
  }
  InterlockedExchange(&containers_scanned, scanned);
  {
    lock_hold hold(counts_lock);
    last_counts.swap(scan.counts);
  }
  if (scanned > 0) {
    scan.lines.add("%d container(s) scanned, %d world(s) known", scanned, spare->world_count);
    scan.lines.flush();
  }
}

}  // namespace

void scan_containers() { build_and_publish(true); }

bool add_mounted_container(const wchar_t* utoc_path) {
  ensure_started();
  std::wstring full = utoc_path ? full_path_of(utoc_path) : std::wstring();
  mounted_container m{full, {}};
  // The scan opens it by its UTF-8 path, as every path it opens.
  if (!full.empty() && !scan_path(full, m.path)) full.clear();
  if (full.empty()) {
    log_line("mounted container %s: no path the scan can open", utoc_path ? utf8_path(utoc_path).c_str() : "(none)");
    return false;
  }
  lock_hold one_scan_at_a_time(scan_lock);
  // The pak folder's own containers are listed with it; one whose pak was unmounted is again.
  if (same_path(folder_of(full), widened(paks_dir()))) {
    std::erase_if(unmounted_in_folder, [&](const std::string& u) { return same_scan_path(u, m.path); });
    return false;
  }
  for (const mounted_container& listed : mounted_elsewhere) {
    if (same_path(listed.full_path, full)) return false;
  }
  try {
    mounted_elsewhere.push_back(std::move(m));
  } catch (const std::bad_alloc&) {
    log_line("mounted container %s: no memory to list it", utf8_path(full.c_str()).c_str());
    return false;
  }
  return true;
}

bool drop_mounted_container(const wchar_t* utoc_path) {
  ensure_started();
  std::wstring full = utoc_path ? full_path_of(utoc_path) : std::wstring();
  if (full.empty()) return false;
  lock_hold one_scan_at_a_time(scan_lock);
  for (auto it = mounted_elsewhere.begin(); it != mounted_elsewhere.end(); ++it) {
    if (same_path(it->full_path, full)) {
      mounted_elsewhere.erase(it);
      return true;
    }
  }
  // A container of the pak folder is left out until its pak is mounted again.
  std::string path;
  if (!same_path(folder_of(full), widened(paks_dir())) || !scan_path(full, path)) return false;
  if (unmounted(path)) return true;
  try {
    unmounted_in_folder.push_back(path);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::int32_t worlds_indexed_from(const wchar_t* utoc_path) {
  std::wstring full = utoc_path ? full_path_of(utoc_path) : std::wstring();
  if (full.empty()) return -1;
  lock_hold hold(counts_lock, lock_mode::shared);
  std::int32_t worlds = -1;
  try {
    for (const auto& [scanned, added] : last_counts) {
      if (same_path(widened(scanned.c_str()), full)) worlds = added;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return worlds;
}

void rescan_worlds() {
  if (!index_open) return;
  build_and_publish(false);
}

bool world_known(const wchar_t* name) {
  lock_hold hold(module_lock());
  return quellix::world_table_find(*live, view_of(name)) >= 0;
}

bool world_package_path(const wchar_t* name, wchar_t* out) {
  lock_hold hold(module_lock());
  std::int32_t index = quellix::world_table_find(*live, view_of(name));
  if (index < 0) return false;
  std::memcpy(out, live->entries[index].package_path, sizeof live->entries[index].package_path);
  return true;
}

bool world_path_known(const wchar_t* package_path) {
  lock_hold hold(module_lock());
  return quellix::world_table_has_path(*live, view_of(package_path));
}

std::int32_t registry_container_count() { return containers_scanned; }

std::int32_t world_count() {
  lock_hold hold(module_lock());
  return live->world_count;
}

bool world_entry_at(std::int32_t index, quellix::world_entry* out) {
  lock_hold hold(module_lock());
  if (index < 0 || index >= live->world_count) return false;
  *out = live->entries[index];
  return true;
}
