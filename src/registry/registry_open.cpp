// Opening the registry: reach the engine's asset registry through its module manager, put
// package_name_wrapper into the registry's GetFirstPackageByName entry, and have the index worker
// fill the world table. The open returns before the table is there: until it is, the wrapper
// finds nothing and every name resolves as the engine alone resolves it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/utf8_text.h"
#include "host/build.h"
#include "host/lock.h"
#include "host/module.h"
#include "host/refusals.h"
#include "registry/worlds.h"

namespace quellix {
namespace {

// The requested name as the registry's lookup receives it: not necessarily terminated.
struct requested_name {
  const wchar_t* text;
  std::int32_t length;
};

using lookup_fn = std::uintptr_t (*)(void* registry, engine_name* result, const requested_name* name);
using manager_get_fn = void* (*)();
using module_find_fn = void* (*)(void* manager, engine_name name);
using module_registry_fn = void* (*)(void* module);

constexpr int lookup_entry = 30;  // GetFirstPackageByName: the 31st entry, byte 240 of the table
constexpr int module_registry_entry = 8;  // the module object's ninth function, byte 64
constexpr LONG miss_report_limit = 50;

void** registry_table = nullptr;
lookup_fn saved_lookup = nullptr;
volatile LONG miss_reports = 0;

// Runs on any engine thread that asks the registry. The engine answers first; the world table
// only fills in what the engine does not know. Its lines are queued for the log writer: several
// engine threads ask at once, and none may wait for the file.
std::uintptr_t package_name_wrapper(void* registry, engine_name* result, const requested_name* name) {
  std::uintptr_t value = saved_lookup(registry, result, name);
  if (!is_none(*result)) return value;
  if (!name || !name->text || name->length < 1 || name->length > 126) return value;
  wchar_t short_name[128];
  std::memcpy(short_name, name->text, name->length * sizeof(wchar_t));
  short_name[name->length] = L'\0';
  wchar_t package_path[512];
  if (world_package_path(short_name, package_path)) {
    *result = name_from_string(package_path);
    log_line_later("%s -> %s (container map)", utf8_text<128>(short_name).c_str(), utf8_path(package_path).c_str());
  } else if (miss_reports < miss_report_limit) {
    InterlockedIncrement(&miss_reports);
    log_line_later("%s -> not a shipped package and not in any container", utf8_text<128>(short_name).c_str());
  }
  return value;
}

template <typename F>
F table_function(void* object, int position) {
  return reinterpret_cast<F>((*static_cast<void***>(object))[position]);
}

// Puts the wrapper into the entry with one atomic exchange, unless something changed the
// entry since it was saved. The table lives in read-only memory.
bool wrap_lookup() {
  void** entry = registry_table + lookup_entry;
  if (*entry != reinterpret_cast<void*>(saved_lookup)) return false;
  DWORD previous = 0;
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &previous)) return false;
  InterlockedExchangePointer(entry, reinterpret_cast<void*>(&package_name_wrapper));
  VirtualProtect(entry, sizeof *entry, previous, &previous);
  return true;
}

// One open at a time: mods on the game thread and on the mod loader's async threads may call
// it at the same moment. Two opens that both read the entry before either wrapped it would each
// scan, and the later one find the entry changed under it ("NOT wrapped (slot changed?)" while it
// is wrapped); one that read it just after the other's wrap would take the wrapper for the
// engine's own lookup, and the first unknown name would call itself until the stack ran out.
SRWLOCK open_lock = SRWLOCK_INIT;

int map_registry_open(void*) {
  ensure_started();
  lock_hold one_at_a_time(open_lock);
  if (index_open) {
    log_line("already open");
    return 0;
  }
  bool still_matching = false;
  const build_record* record = select_build(&still_matching);
  if (still_matching) {
    log_refusal(refusal_kind::open, "refused: %s", build_still_matching);
    return 0;
  }
  if (!record) {
    log_refusal(refusal_kind::open, "refused: exe timestamp %08x is no build we have addresses for; the RVAs would be wrong",
             exe_timestamp());
    return 0;
  }
  log_line("exe: %s", record->name);
  engine_name module_name = name_from_string(L"AssetRegistry");
  void* manager = engine_address<manager_get_fn>(record->module_manager_get)();
  if (!manager) {
    log_refusal(refusal_kind::open, "AssetRegistry module not found (manager %p)", manager);
    return 0;
  }
  void* module = engine_address<module_find_fn>(record->module_find)(manager, module_name);
  if (!module) {
    log_refusal(refusal_kind::open, "AssetRegistry module not found (manager %p)", manager);
    return 0;
  }
  void* registry = table_function<module_registry_fn>(module, module_registry_entry)(module);
  if (!registry) {
    log_refusal(refusal_kind::open, "AssetRegistry module has no registry");
    return 0;
  }
  registry_table = *static_cast<void***>(registry);
  saved_lookup = reinterpret_cast<lookup_fn>(registry_table[lookup_entry]);
  bool wrapped = wrap_lookup();
  if (wrapped) InterlockedExchange(&index_open, 1);
  char line[160];
  std::snprintf(line, sizeof line, "registry %p vtable rva %llx: GetFirstPackageByName %s", registry,
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(registry_table) - exe_base()),
                wrapped ? "wrapped" : "NOT wrapped (slot changed?)");
  if (wrapped) {
    log_line("%s", line);
    clear_refusal(refusal_kind::open);
  } else {
    log_refusal(refusal_kind::open, "%s", line);
  }
  // Filled even when the wrap failed, as the status shows what the containers hold.
  scan_containers();
  return 0;
}

}  // namespace

std::string registry_status_line() {
  char line[128];
  if (!index_open) {
    const std::string why = last_refusal(refusal_kind::open);
    return why.empty() ? "registry closed" : "registry closed " + why;
  }
  const std::int32_t worlds = world_count();
  // The table's number, and while a scan is wanted the number that will hold what was asked.
  const std::uint32_t published = table_published(), requested = table_requested(), failed = table_failed();
  int n = std::snprintf(line, sizeof line, "registry open %d %d%s table %u", static_cast<int>(worlds),
                        static_cast<int>(registry_container_count()), worlds >= quellix::world_capacity ? " full" : "",
                        static_cast<unsigned>(published));
  if (requested > published && failed < requested) {
    n += std::snprintf(line + n, sizeof line - n, " indexing %u", static_cast<unsigned>(requested));
  }
  if (failed > published) std::snprintf(line + n, sizeof line - n, " failed %u", static_cast<unsigned>(failed));
  return line;
}

namespace {

int map_registry_rescan(void*) {
  ensure_started();
  if (!index_open) {
    log_refusal(refusal_kind::rescan, "rescan: the world index is not open");
    return 0;
  }
  rescan_worlds();
  clear_refusal(refusal_kind::rescan);
  return 0;
}

}  // namespace

}  // namespace quellix

// The exports, global and with C linkage: their names are the ones scripts call (exports.txt).
extern "C" int quellix_map_registry_open(void* state) { return quellix::map_registry_open(state); }
extern "C" int quellix_map_registry_rescan(void* state) { return quellix::map_registry_rescan(state); }
