// The module manager, the AssetRegistry module and the asset registry. The registry's table of
// functions is constant data in the executable's image (read-only, as a vtable is in the game);
// entry 31 is GetFirstPackageByName.
#include <windows.h>

#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>

#include "sandbox/engine/entry_points.h"
#include "sandbox/engine/registry.h"

namespace {

// A view of a name's text that need not end in a null: the lookup copies exactly `length`
// characters.
struct requested_name {
  const wchar_t* text;
  std::int32_t length;
};

// Guards `shipped`: the lookup and sandbox_ship_package both take it, so a package added on one
// thread is never seen half-inserted by a lookup on another.
std::mutex packages_lock;
// folded short name -> package path; the game ships its menu and its campaign levels
std::map<std::wstring, std::wstring> shipped{
    {L"mainmenu", L"/Game/Maps/MainMenu"},
    {L"b40", L"/Game/Levels/Halo1/Solo/B40/B40"},
    {L"a10", L"/Game/Levels/Halo1/Solo/A10/A10"},
};
// One of the five strings sandbox_set_asset_registry_mode accepts. The manager, module and
// registry getters each read it to decide whether their step answers or gives null.
std::string mode = "up";

// Takes its argument by value and lowers each character, so "B40" and "b40" reach the same key.
std::wstring fold(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Clears *result first, so every miss leaves an empty name. A null view, null text or a length of
// zero or less skips the map and reports not found. Example: {L"B40", 3} is copied, folded to
// "b40", and gives the name of "/Game/Levels/Halo1/Solo/B40/B40" with sandbox_lookup_value(true).
std::uintptr_t get_first_package_by_name(void*, sandbox_name* result, const requested_name* name) {
  *result = {0, 0};
  std::wstring package;
  if (name && name->text && name->length > 0) {
    // Only the find and the copy into `package` are under the lock; sandbox_make_name runs after
    // it is released.
    std::lock_guard hold(packages_lock);
    auto found = shipped.find(fold(std::wstring(name->text, name->length)));
    if (found != shipped.end()) package = found->second;
  }
  // A package shipped with an empty path also lands here and reads as not found.
  if (package.empty()) return sandbox_lookup_value(false);
  *result = sandbox_make_name(package);
  return sandbox_lookup_value(true);
}

void unused() {}
using slot = void (*)();

extern const slot registry_functions[40];
// Three rows of ten unused slots come first, so the lookup sits at index 30. It is stored under
// the slot type and must be cast back to its own signature before a call, as
// sandbox_lookup_package does.
const slot registry_functions[40] = {
    unused, unused, unused, unused, unused, unused, unused, unused, unused, unused,
    unused, unused, unused, unused, unused, unused, unused, unused, unused, unused,
    unused, unused, unused, unused, unused, unused, unused, unused, unused, unused,
    reinterpret_cast<slot>(&get_first_package_by_name), unused,
    unused, unused, unused, unused, unused, unused, unused, unused};

// Begins with a pointer to its table, as a C++ object begins with its vtable pointer.
// sandbox_set_asset_registry_mode swaps that pointer between the image's table and the read-only
// copy.
struct registry_object {
  const slot* functions;
  int payload;
} registry{registry_functions, 0};

// The module object's ninth function gives the registry.
void* module_registry(void*) { return mode == "no-registry" ? nullptr : &registry; }
// Index 8 holds module_registry, which gives null in "no-registry" mode.
const slot module_functions[10] = {unused, unused, unused, unused, unused, unused, unused, unused,
                                   reinterpret_cast<slot>(&module_registry), unused};
struct module_object {
  const slot* functions;
} asset_registry_module{module_functions};

// Only this object's address matters: engine_module_find answers for no other `from`.
struct manager_object {
  int modules;
} manager{1};

// A copy of the registry's table in a view that only reads: the memory manager refuses to make
// it writable, so the module cannot wrap the entry there. Made once, on first use.
const slot* read_only_table() {
  // Runs once. A failure caches null, so every later "wrap-refused" request fails as well.
  static const slot* table = [] {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof registry_functions,
                                        nullptr);
    if (!mapping) return static_cast<const slot*>(nullptr);
    void* writable = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof registry_functions);
    // Both views share the mapping's pages: the write view fills them, and the read view is what
    // remains. Closing the handle leaves the open views usable.
    void* reading = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof registry_functions);
    CloseHandle(mapping);
    if (!writable || !reading) return static_cast<const slot*>(nullptr);
    std::memcpy(writable, registry_functions, sizeof registry_functions);
    UnmapViewOfFile(writable);
    return static_cast<const slot*>(reading);
  }();
  return table;
}

}  // namespace

// Checks the name before changing anything, so a rejected name leaves both the table and the mode
// as they were.
bool sandbox_set_asset_registry_mode(const std::string& wanted) {
  if (wanted != "up" && wanted != "no-manager" && wanted != "no-module" && wanted != "no-registry" &&
      wanted != "wrap-refused") {
    return false;
  }
  const slot* table = wanted == "wrap-refused" ? read_only_table() : registry_functions;
  // When the read-only copy could not be made, neither the table nor the mode changes.
  if (!table) return false;
  registry.functions = table;
  mode = wanted;
  return true;
}

void sandbox_ship_package(const std::wstring& short_name, const std::wstring& package_path) {
  std::lock_guard hold(packages_lock);
  // Keyed by the folded name, so shipping "B40" replaces the "b40" entry instead of adding a
  // second one.
  shipped[fold(short_name)] = package_path;
}

// Two distinct nonzero results, so a caller can tell a miss from a zeroed register.
std::uintptr_t sandbox_lookup_value(bool found) { return found ? 0x600D : 0xBAD0; }

void** sandbox_registry_table() { return reinterpret_cast<void**>(const_cast<slot*>(registry.functions)); }
void* sandbox_engine_lookup() { return reinterpret_cast<void*>(&get_first_package_by_name); }

std::wstring sandbox_lookup_package(const std::wstring& short_name) {
  using lookup_fn = std::uintptr_t (*)(void*, sandbox_name*, const requested_name*);
  // Reads through whichever table the registry now holds, so an entry replaced there is what runs.
  auto lookup = reinterpret_cast<lookup_fn>(sandbox_registry_table()[sandbox_lookup_entry]);
  requested_name name{short_name.data(), static_cast<std::int32_t>(short_name.size())};
  sandbox_name result{0, 0};
  lookup(&registry, &result, &name);
  return sandbox_name_text(result);
}

void* engine_module_manager_get() { return mode == "no-manager" ? nullptr : &manager; }

// Any `from` other than the manager gives null, as does "no-module" mode.
void* engine_module_find(void* from, sandbox_name name) {
  if (from != &manager || mode == "no-module") return nullptr;
  return sandbox_name_text(name) == L"AssetRegistry" ? &asset_registry_module : nullptr;
}
