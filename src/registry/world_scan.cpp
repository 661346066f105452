// The scan over the pak folder: the Windows file search, the table a scan builds and publishes,
// and the log lines. Parsing and the rules are the portable core's.
//
// Two tables: the live one, which engine threads search under module_lock, and the spare one,
// which a scan fills while lookups go on answering from the live one. A finished scan makes its
// table live by swapping one pointer under module_lock; since every reader holds the lock for
// its whole search, no reader is inside the old table once the swap is done, and the old table
// becomes the next scan's spare. One scan at a time (scan_lock), so the spare has one writer.
//
// Scans run on a thread of the module's own (the index worker): a mount on the game thread only
// asks for one and answers with the number the table holding its worlds will have. Requests that
// come while a scan runs are answered together by the next one. What a scan scans (the containers
// mounted elsewhere, those unmounted in the pak folder) is copied under config_lock when it
// starts, so the game thread never waits for a scan to change it.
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
#include <unordered_map>
#include <vector>

#include "base/path_rule.h"
#include "base/platform_path.h"
#include "base/text.h"
#include "base/utf8_text.h"
#include "host/lock.h"
#include "host/module.h"
#include "host/refusals.h"
#include "registry/container_batch.h"
#include "registry/ascii_case.h"
#include "registry/container_keep.h"
#include "registry/scan_faults.h"
#include "registry/world_rules.h"
#include "registry/worlds.h"

namespace quellix {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "engine texts are UTF-16");

volatile long index_open = 0;

namespace {

quellix::world_table tables[2];
quellix::world_table* live = &tables[0];  // changed only under module_lock (and scan_lock)
SRWLOCK scan_lock = SRWLOCK_INIT;
quellix::kept_containers kept;  // under scan_lock

// Containers mounted from outside the pak folder, in the order they were added: indexed after the
// pak folder's, as the engine mounts them after it.
struct mounted_container {
  std::wstring full_path;  // as the system resolves it, for telling one from another
  std::string path;        // as the scan opens it (UTF-8)
};

// What a scan scans besides the pak folder's listing. Under config_lock; a scan takes a copy.
struct scan_config {
  std::vector<mounted_container> mounted_elsewhere;
  // Containers of the pak folder whose pak was unmounted: the engine can no longer load their
  // worlds, so scans leave them out until the pak is mounted again. As the scan opens them.
  std::vector<std::string> unmounted_in_folder;
  std::uint64_t version = 0;  // raised by every change
};

// A container the engine unmounted, which a table built before the change still holds: lookups
// pass over its worlds until a table built after it is published.
struct dropped_container {
  std::wstring key;  // folded_key of its full path
  std::uint64_t version;  // the config version its drop made
};

// Where a container's worlds lie in a table: each container's worlds are added one after the
// other, so they take one run of entries. Keyed by folded_key of the container's full path.
struct container_run {
  std::int32_t begin;
  std::int32_t end;
};
using container_runs = std::unordered_map<std::wstring, container_run>;

// Why a container gives no world, by the same key, for the containers that can say: worked out
// by the scan that walks them, so that the mount that asks never reads a container itself.
using container_notes = std::unordered_map<std::wstring, std::string>;

SRWLOCK config_lock = SRWLOCK_INIT;
CONDITION_VARIABLE index_wanted = CONDITION_VARIABLE_INIT;
scan_config config;                      // under config_lock
std::uint32_t tables_requested = 0;      // under config_lock: the number of the last table asked for
std::uint32_t tables_started = 0;        // under config_lock: the number of the last scan begun
std::string lines_before_scan;           // under config_lock: logged by the next scan before its own
bool worker_started = false;             // under config_lock
bool worker_failed = false;              // under config_lock: no thread could be made; scans run inline

// Under module_lock: what the live table holds, and what lookups must pass over in it.
container_runs live_runs;
container_notes live_notes;  // changed under scan_lock too: a scan reads it without module_lock
std::vector<dropped_container> dropped;      // drops newer than the live table's config
std::vector<container_run> forgotten;        // their runs in the live table
std::uint64_t live_version = 0;
volatile LONG tables_published = 0;  // the number of the live table
volatile LONG live_worlds = 0;       // its worlds, for readers that take no lock
volatile LONG tables_failed = 0;     // the number of the last scan that could not build its table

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
  container_runs runs = {};  // each container's run of entries
  container_notes notes = {};
  bool runs_lost = false;    // no memory to note one: the table cannot be published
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
bool same_path(const std::wstring& a, const std::wstring& b) { return quellix::same_path(u16(a), u16(b)); }

// The folder part of a full path, its last backslash included.
std::wstring folder_of(const std::wstring& full) { return full.substr(0, full.find_last_of(L'\\') + 1); }

// A UTF-8 path (paks_dir, a path the scan opens) reduced as any other, for comparing.
std::wstring widened(const char* text) {
  std::u16string utf16;
  if (!utf16_of(text, utf16) || utf16.empty()) return {};  // the module's own UTF-8: never refused
  const std::wstring wide(utf16.begin(), utf16.end());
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

bool unmounted(const scan_config& with, const std::string& path) {
  for (const std::string& u : with.unmounted_in_folder) {
    if (same_scan_path(u, path)) return true;
  }
  return false;
}

// A full path folded as the file system matches names, for keys: upper case, as the system's
// ordinal comparison ignoring case has it.
std::wstring folded_key(const std::wstring& full) {
  std::wstring key = full;
  if (!key.empty()) {
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(), int(full.size()), key.data(), int(key.size()),
                  nullptr, nullptr, 0);
  }
  return key;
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

// Why a container whose walk accepted no world has none, when its mount point is the reason;
// empty otherwise.
std::string outside_note(const quellix::container_job& job) {
  if (job.walk_again || !job.worlds.empty() || job.outside.worlds == 0) return {};
  return "its container's mount point " + utf8_of(job.outside.mount_point) +
         " lies outside the content roots ../../../Meteorite/Content/ and ../../../Engine/Content/, so none of its " +
         std::to_string(job.outside.worlds) + " world(s) is indexed";
}

void container_done(void* context, const quellix::container_job& job) {
  auto* scan = static_cast<scan_state*>(context);
  // A pak folder container by its file name, one mounted from elsewhere by its whole path.
  std::size_t folder = std::strlen(paks_dir());
  const char* name = job.path.compare(0, folder, paks_dir()) == 0 ? job.path.c_str() + folder : job.path.c_str();
  if (scan->added > 0) scan->lines.add("%s: %d world(s) indexed", name, scan->added);
  try {
    scan_allocation_point();
    const std::int32_t end = scan->table->world_count;
    std::wstring key = folded_key(widened(job.path.c_str()));
    scan->runs.insert_or_assign(key, container_run{end - scan->added, end});
    std::string note = outside_note(job);
    if (!note.empty()) {
      // Said in the log once, by the scan that first finds it (the live table's is this one's
      // predecessor: scan_lock is held).
      auto before = live_notes.find(key);
      if (before == live_notes.end() || before->second != note) scan->lines.add("%s: %s", name, note.c_str());
      scan->notes.insert_or_assign(std::move(key), std::move(note));
    }
  } catch (const std::bad_alloc&) {
    // The status shows no count for it, and an unmount cannot pass over its worlds before the
    // next table: the scan gives up its table (build_and_publish).
    scan->runs_lost = true;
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
bool list_pak_folder(const scan_config& with, std::vector<quellix::container_job>& jobs, int& scanned, DWORD& error) {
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
      if (unmounted(with, path)) continue;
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

// The runs of the containers dropped after `version` in a table of `runs`. Under module_lock.
std::vector<container_run> runs_dropped_after(const container_runs& runs, std::uint64_t version) {
  std::vector<container_run> out;
  for (const dropped_container& d : dropped) {
    if (d.version <= version) continue;
    auto found = runs.find(d.key);
    if (found != runs.end()) out.push_back(found->second);
  }
  return out;
}

bool passed_over(std::int32_t index) {
  for (const container_run& r : forgotten) {
    if (index >= r.begin && index < r.end) return true;
  }
  return false;
}

// The first entry of that short name that lookups may give, or -1. Under module_lock.
std::int32_t find_world(std::u16string_view name) {
  std::int32_t index = quellix::world_table_find(*live, name);
  if (index < 0 || forgotten.empty() || !passed_over(index)) return index;
  // A world of an unmounted pak: another container may hold one of the same name further on.
  for (std::int32_t i = index + 1; i < live->world_count; ++i) {
    const char16_t* stored = live->entries[i].short_name;
    if (!passed_over(i) && quellix::equal_ignoring_ascii_case(stored, name.data(), name.size()) &&
        stored[name.size()] == 0) {
      return i;
    }
  }
  return -1;
}

// A table that could not be built, for want of memory: the refusal kept first, then the number,
// as a published table's, so whoever waits for the number finds the reason too (in the log, the
// status and the library's callback), whichever step ran out.
void fail_table(std::uint32_t number) {
  log_refusal(refusal_kind::rescan, "rescan: no memory to index every container; the table stays");
  InterlockedExchange(&tables_failed, LONG(number));
}

// Builds a table from the pak folder and the containers of `with`, and makes it live as table
// `number`. The log lines go out after the swap, in one append. False, with the live table kept,
// when the table could not be built whole.
bool build_and_publish(const scan_config& with, std::uint32_t number) {
  ensure_started();
  lock_hold one_scan_at_a_time(scan_lock);
  quellix::world_table* spare = live == &tables[0] ? &tables[1] : &tables[0];
  quellix::world_table_clear(*spare);
  std::vector<quellix::container_job> jobs;
  int scanned = 0;
  scan_state scan{spare, {}, 0};
  std::int64_t listed_at = quellix::file_clock_now();
  DWORD list_error = ERROR_SUCCESS;
  bool any = list_pak_folder(with, jobs, scanned, list_error);
  if (!any) {
    log_line("no containers under %s", paks_dir());
    if (list_error != ERROR_FILE_NOT_FOUND && list_error != ERROR_NO_MORE_FILES) {
      log_line("%s could not be listed: %s", paks_dir(), platform_reason(list_error).c_str());
    }
  }
  bool whole = true;
  try {
    for (const mounted_container& m : with.mounted_elsewhere) {
      quellix::container_job& job = jobs.emplace_back();
      job.path = m.path;
      job.identity = quellix::identify_file(m.path.c_str());
      ++scanned;
    }
    scan.runs.reserve(jobs.size());
  } catch (const std::bad_alloc&) {
    whole = false;  // a table without a mounted container's worlds is not the engine's
  }
  if (whole) {
    quellix::rescan_containers(jobs, kept, listed_at, quellix::container_scan_helpers(jobs.size()),
                               {add_world, container_done, &scan});
    whole = !scan.runs_lost;
  }
  if (!whole) {
    scan.lines.add("rescan: no memory to index every container; the table of %d world(s) stays", live->world_count);
    scan.lines.flush();
    fail_table(number);
    return false;
  }
  {
    lock_hold hold(module_lock());
    live = spare;
    live_runs.swap(scan.runs);
    live_notes.swap(scan.notes);
    live_version = with.version;
    std::erase_if(dropped, [&](const dropped_container& d) { return d.version <= with.version; });
    try {
      forgotten = runs_dropped_after(live_runs, live_version);
    } catch (const std::bad_alloc&) {
      forgotten.assign(1, container_run{0, live->world_count});  // pass over all rather than one wrongly
    }
    InterlockedExchange(&live_worlds, live->world_count);
  }
  InterlockedExchange(&containers_scanned, scanned);
  if (scanned > 0) {
    scan.lines.add("%d container(s) scanned, %d world(s) known", scanned, spare->world_count);
    scan.lines.flush();
  }
  // The number last: whoever waits for this table finds its log lines written too.
  InterlockedExchange(&tables_published, LONG(number));
  return true;
}

// Takes the next wanted table's number and what to scan, under config_lock. False when every
// table asked for is begun.
bool next_scan(scan_config& with, std::string& lines, std::uint32_t& number) {
  if (tables_started == tables_requested) return false;
  with = config;  // bad_alloc: the caller's
  lines.swap(lines_before_scan);
  number = tables_requested;
  tables_started = number;
  return true;
}

// The index worker: scans whenever a table is asked for, one after another; requests that come
// during a scan are served by the next. Never ends: the module stays for the life of the process,
// and at its end the system stops the thread wherever it is.
DWORD WINAPI index_worker(void*) {
  for (;;) {
    scan_config with;
    std::string lines;
    std::uint32_t number = 0;
    {
      lock_hold hold(config_lock);
      try {
        while (!next_scan(with, lines, number)) SleepConditionVariableSRW(&index_wanted, &config_lock, INFINITE, 0);
      } catch (const std::bad_alloc&) {
        number = tables_requested;
        tables_started = number;
        fail_table(number);
        continue;
      }
    }
    log_lines(lines.data(), lines.size());
    build_and_publish(with, number);
  }
}

// Asks for a table built from what is mounted now; gives its number. Under config_lock. The
// first request starts the worker (never inside the loader's lock: exports run outside it).
std::uint32_t request_table(bool& inline_scan) {
  const std::uint32_t number = ++tables_requested;
  if (!worker_started && !worker_failed) {
    HANDLE thread = CreateThread(nullptr, 0, index_worker, nullptr, 0, nullptr);
    if (thread) {
      CloseHandle(thread);
      worker_started = true;
    } else {
      worker_failed = true;
      const DWORD error = GetLastError();
      log_line("index worker could not start: %s; scans run on the thread that asks", platform_reason(error).c_str());
    }
  }
  inline_scan = !worker_started;
  if (worker_started) WakeConditionVariable(&index_wanted);
  return number;
}

// The same, scanning on the calling thread when there is no worker. `lines` go to the log
// before the scan's.
std::uint32_t ask_for_table(std::string* lines = nullptr) {
  bool inline_scan = false;
  std::uint32_t number = 0;
  scan_config with;
  std::string inline_lines;
  {
    lock_hold hold(config_lock);
    if (lines) {
      try {
        lines_before_scan += *lines;
      } catch (const std::bad_alloc&) {
        log_lines(lines->data(), lines->size());  // the log is never short of a line
      }
    }
    number = request_table(inline_scan);
    if (inline_scan) {
      try {
        if (!next_scan(with, inline_lines, number)) return number;
      } catch (const std::bad_alloc&) {
        fail_table(number);
        return number;
      }
    }
  }
  if (inline_scan) {
    log_lines(inline_lines.data(), inline_lines.size());
    build_and_publish(with, number);
  }
  return number;
}

// The version goes up while config_lock is still held: the destructor runs before the member's.
struct module_config_change {
  lock_hold hold{config_lock};
  ~module_config_change() { ++config.version; }
};

}  // namespace

std::uint32_t scan_containers() {
  ensure_started();
  return ask_for_table();
}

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
  const bool in_folder = same_path(folder_of(full), widened(paks_dir()));
  module_config_change change;
  // The pak folder's own containers are listed with it; one whose pak was unmounted is again.
  if (in_folder) {
    std::erase_if(config.unmounted_in_folder, [&](const std::string& u) { return same_scan_path(u, m.path); });
    return false;
  }
  for (const mounted_container& listed : config.mounted_elsewhere) {
    if (same_path(listed.full_path, full)) return false;
  }
  try {
    config.mounted_elsewhere.push_back(std::move(m));
  } catch (const std::bad_alloc&) {
    log_line("mounted container %s: no memory to list it", utf8_path(full.c_str()).c_str());
    return false;
  }
  return true;
}

namespace {

// Lookups pass over the container's worlds from now on, until a table built without it is live.
// Under config_lock, so that the next scan's copy of the config is newer than this drop.
void forget_now(const std::wstring& full) {
  std::wstring key = folded_key(full);
  lock_hold hold(module_lock());
  try {
    auto found = live_runs.find(key);
    if (found != live_runs.end()) forgotten.push_back(found->second);
    dropped.push_back({std::move(key), config.version + 1});
  } catch (const std::bad_alloc&) {
    forgotten.assign(1, container_run{0, live->world_count});  // pass over all rather than resolve it
  }
}

}  // namespace

bool drop_mounted_container(const wchar_t* utoc_path) {
  ensure_started();
  std::wstring full = utoc_path ? full_path_of(utoc_path) : std::wstring();
  if (full.empty()) return false;
  std::string path;
  const bool in_folder = same_path(folder_of(full), widened(paks_dir())) && scan_path(full, path);
  module_config_change change;
  for (auto it = config.mounted_elsewhere.begin(); it != config.mounted_elsewhere.end(); ++it) {
    if (same_path(it->full_path, full)) {
      config.mounted_elsewhere.erase(it);
      forget_now(full);
      return true;
    }
  }
  // A container of the pak folder is left out until its pak is mounted again.
  if (!in_folder) return false;
  forget_now(full);
  if (unmounted(config, path)) return true;
  try {
    config.unmounted_in_folder.push_back(path);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::wstring container_key(const wchar_t* utoc_path) {
  try {
    std::wstring full = utoc_path ? full_path_of(utoc_path) : std::wstring();
    return full.empty() ? full : folded_key(full);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::int32_t worlds_indexed_from_key(const std::wstring& key) {
  if (key.empty()) return -1;
  lock_hold hold(module_lock());
  auto found = live_runs.find(key);
  return found == live_runs.end() ? -1 : found->second.end - found->second.begin;
}

std::string container_note_from_key(const std::wstring& key) {
  if (key.empty()) return {};
  lock_hold hold(module_lock());
  try {
    auto found = live_notes.find(key);
    return found == live_notes.end() ? std::string() : found->second;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::int32_t worlds_indexed_from(const wchar_t* utoc_path) { return worlds_indexed_from_key(container_key(utoc_path)); }

std::uint32_t rescan_worlds() {
  if (!index_open) return 0;
  return scan_containers();
}

std::uint32_t rescan_worlds_after(std::string lines) {
  ensure_started();
  if (!index_open) {
    log_lines(lines.data(), lines.size());
    return 0;
  }
  return ask_for_table(&lines);
}

std::uint32_t table_published() { return std::uint32_t(tables_published); }
std::uint32_t table_failed() { return std::uint32_t(tables_failed); }

std::uint32_t table_requested() {
  lock_hold hold(config_lock, lock_mode::shared);
  return tables_requested;
}

bool wait_for_table(std::uint32_t number, std::uint32_t milliseconds) {
  const ULONGLONG until = GetTickCount64() + milliseconds;
  while (table_published() < number && table_failed() < number) {
    if (GetTickCount64() >= until) return false;
    Sleep(1);
  }
  return table_published() >= number;
}

bool world_known(const wchar_t* name) {
  lock_hold hold(module_lock());
  return find_world(view_of(name)) >= 0;
}

bool world_package_path(const wchar_t* name, wchar_t* out) {
  lock_hold hold(module_lock());
  std::int32_t index = find_world(view_of(name));
  if (index < 0) return false;
  std::memcpy(out, live->entries[index].package_path, sizeof live->entries[index].package_path);
  return true;
}

bool world_path_known(const wchar_t* package_path) {
  const std::u16string_view path = view_of(package_path);
  lock_hold hold(module_lock());
  if (!quellix::world_table_has_path(*live, path)) return false;
  if (forgotten.empty()) return true;
  // The one entry of that path may belong to an unmounted pak.
  for (std::int32_t i = 0; i < live->world_count; ++i) {
    const char16_t* stored = live->entries[i].package_path;
    if (quellix::equal_ignoring_ascii_case(stored, path.data(), path.size()) && stored[path.size()] == 0) {
      return !passed_over(i);
    }
  }
  return false;
}

std::int32_t registry_container_count() { return containers_scanned; }

std::int32_t world_count() { return live_worlds; }

bool world_entry_at(std::int32_t index, quellix::world_entry* out) {
  lock_hold hold(module_lock());
  if (index < 0 || index >= live->world_count) return false;
  *out = live->entries[index];
  return true;
}

}  // namespace quellix
