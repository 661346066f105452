// Helpers shared by the simulation sandbox tests: see tests/simulation/sandbox_support.h.
#include "tests/simulation/sandbox_support.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

#include "host/module.h"
#include "tests/sandbox/sandbox_test.h"
#include "sandbox/simulation/simulation.h"

namespace quellix {
namespace {

using virtual_protect_fn = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD, PDWORD);
using flush_fn = BOOL(WINAPI*)(HANDLE, LPCVOID, SIZE_T);

// watch_mutex guards recorded_protects, recorded_flushes and failing_address, which the two
// watched hooks write and protect_watch's members read or reset, possibly from different threads.
std::mutex watch_mutex;
std::vector<protect_call> recorded_protects;
std::vector<std::pair<std::uintptr_t, std::size_t>> recorded_flushes;
// Zero arms nothing; any other value makes every VirtualProtect call that starts exactly at that
// address fail.
std::uintptr_t failing_address = 0;
// The entries that sat in the import slots before protect_watch swapped them; the hooks forward to
// these, so they must be set before a swapped slot is called.
virtual_protect_fn real_virtual_protect = nullptr;
flush_fn real_flush = nullptr;

// Each call is recorded first, even one that then fails. An armed address gets FALSE with
// ERROR_INVALID_ADDRESS and its memory is left untouched. The lock is released before forwarding,
// so the real call never runs under the mutex.
BOOL WINAPI watched_virtual_protect(LPVOID address, SIZE_T size, DWORD protection, PDWORD old) {
  {
    std::lock_guard<std::mutex> hold(watch_mutex);
    recorded_protects.push_back({reinterpret_cast<std::uintptr_t>(address), size, protection});
    if (failing_address && reinterpret_cast<std::uintptr_t>(address) == failing_address) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
  }
  return real_virtual_protect(address, size, protection, old);
}

// Records the range and always forwards; flushes are never made to fail.
BOOL WINAPI watched_flush(HANDLE process, LPCVOID address, SIZE_T size) {
  {
    std::lock_guard<std::mutex> hold(watch_mutex);
    recorded_flushes.push_back({reinterpret_cast<std::uintptr_t>(address), size});
  }
  return real_flush(process, address, size);
}

// The import slot of a kernel32 function in this executable.
void** import_slot(const char* function) {
  // Walks this executable's import directory to the KERNEL32.dll descriptor, matched
  // case-insensitively. It then steps through the name table (OriginalFirstThunk) and the address
  // table (FirstThunk) in parallel, so one index gives both a function's name and its slot.
  // Ordinal imports carry no name and are skipped. Only this executable's slots are found, so
  // calls made through other modules' import tables are never seen. The result is null when the
  // function is not imported by name.
  auto base = reinterpret_cast<std::uint8_t*>(GetModuleHandleA(nullptr));
  auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<char*>(base + d->Name), "KERNEL32.dll") != 0) continue;
    auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto slots = reinterpret_cast<void**>(base + d->FirstThunk);
    for (std::size_t i = 0; names[i].u1.AddressOfData; ++i) {
      if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
      auto by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(by_name->Name), function) == 0) return &slots[i];
    }
  }
  return nullptr;
}

// Aborts when the slot is missing, so a test never runs with a hook that was not installed.
// Returns the slot's previous pointer so the caller can put it back later.
void* swap_slot(const char* function, void* replacement) {
  void** slot = import_slot(function);
  if (!slot) {
    std::fprintf(stderr, "no import slot for %s\n", function);
    std::abort();
  }
  // Straight to kernel32, not through the slots being swapped.
  static auto protect = reinterpret_cast<virtual_protect_fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "VirtualProtect")));
  DWORD old = 0;
  // The import table page is usually not writable, so it is opened for one pointer here and its
  // old protection is restored at 424.
  protect(slot, sizeof(void*), PAGE_READWRITE, &old);
  void* previous = *slot;
  *slot = replacement;
  protect(slot, sizeof(void*), old, &old);
  return previous;
}

// sim_hex, sim_poke and sim_protection index from this base, so they need the simulation to be
// loaded.
std::uint8_t* sim_base() { return reinterpret_cast<std::uint8_t*>(GetModuleHandleA(sim_layout::file_name)); }

}  // namespace

// Unloading first means each load maps a new image, with every earlier poke and patch gone. The
// result is the module base, or null if the load fails.
std::uint8_t* load_fresh_simulation() {
  unload_simulation();
  return reinterpret_cast<std::uint8_t*>(LoadLibraryA(sim_layout::file_name));
}

// FreeLibrary drops one reference per call, so this loops until GetModuleHandleA no longer finds
// the module. A failing FreeLibrary ends the loop instead of spinning.
void unload_simulation() {
  while (HMODULE module = GetModuleHandleA(sim_layout::file_name)) {
    if (!FreeLibrary(module)) break;
  }
}

// Two lowercase hex digits per byte; for example, a count of 8 yields 16 characters.
std::string sim_hex(std::uint32_t offset, std::size_t count) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(two, sizeof two, "%02x", sim_base()[offset + i]);
    out += two;
  }
  return out;
}

// Writes hex.size()/2 bytes, so an odd trailing character is ignored and a 16-character string
// writes 8 bytes. The old protection is restored afterwards, and the instruction cache is flushed
// because the bytes may be code.
void sim_poke(std::uint32_t offset, const std::string& hex) {
  std::uint8_t* at = sim_base() + offset;
  std::size_t n = hex.size() / 2;
  DWORD old = 0;
  VirtualProtect(at, n, PAGE_EXECUTE_READWRITE, &old);
  for (std::size_t i = 0; i < n; ++i) at[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  VirtualProtect(at, n, old, &old);
  FlushInstructionCache(GetCurrentProcess(), at, n);
}

// Reports the protection of the page holding base+offset; if VirtualQuery fails, the zeroed info
// yields 0.
DWORD sim_protection(std::uint32_t offset) {
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(sim_base() + offset, &info, sizeof info);
  return info.Protect;
}

// The lines the engine's threads queued are written first: what the test did is in the log, and
// none of it lands after a clear.
std::string log_text() {
  log_settle();
  return read_text_file(beside_exe("map_registry.log"));
}
void clear_log() {
  log_settle();
  remove_file(beside_exe("map_registry.log"));
}

// std::getline adds no empty entry for a final newline, so "a\nb\n" gives two lines.
std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  std::istringstream text(log_text());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Watches must not nest: a second one would save the first one's hooks as the real functions, and
// the hooks would then forward to themselves.
protect_watch::protect_watch() {
  {
    std::lock_guard<std::mutex> hold(watch_mutex);
    recorded_protects.clear();
    recorded_flushes.clear();
    failing_address = 0;
  }
  real_virtual_protect = reinterpret_cast<virtual_protect_fn>(swap_slot("VirtualProtect", reinterpret_cast<void*>(&watched_virtual_protect)));
  real_flush = reinterpret_cast<flush_fn>(swap_slot("FlushInstructionCache", reinterpret_cast<void*>(&watched_flush)));
}

// Disarms first, so nothing fails before the original entries are back in the slots.
protect_watch::~protect_watch() {
  fail_at(0);
  swap_slot("VirtualProtect", reinterpret_cast<void*>(real_virtual_protect));
  swap_slot("FlushInstructionCache", reinterpret_cast<void*>(real_flush));
}

// Returns copies under the lock, so callers can iterate while the hooks keep appending.
std::vector<protect_call> protect_watch::protects() const {
  std::lock_guard<std::mutex> hold(watch_mutex);
  return recorded_protects;
}

std::vector<std::pair<std::uintptr_t, std::size_t>> protect_watch::flushes() const {
  std::lock_guard<std::mutex> hold(watch_mutex);
  return recorded_flushes;
}

void protect_watch::fail_at(std::uintptr_t address) {
  std::lock_guard<std::mutex> hold(watch_mutex);
  failing_address = address;
}

int& child_failures() {
  static int failures = 0;
  return failures;
}

}  // namespace quellix
