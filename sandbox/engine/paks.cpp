// The MountPak and UnmountPak delegates and the pak platform's handlers they are bound to.
// A mount succeeds when the path names an existing file; an unmount, when it was mounted.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <mutex>

#include "sandbox/engine/content.h"
#include "sandbox/engine/entry_points.h"

namespace {

// Read through a pointer the engine passes: a null text is taken as empty, and count and capacity
// are recorded as given.
struct engine_string {
  const wchar_t* text;
  std::int32_t count;
  std::int32_t capacity;
};

// A bound delegate instance: the target at byte 24, the bound function at byte 32.
struct delegate_instance {
  // Only target and function are ever written; the rest stays zero because the instances are
  // value-initialised.
  unsigned char head[24];
  void* target;
  void* function;
  unsigned char tail[16];
};

struct pak_platform {
  std::uint64_t tag;
} platform{0x50414B53};  // what the engine binds both delegates to

delegate_instance mount_delegate{}, unmount_delegate{};

std::mutex lock;
// Paths mounted and not yet unmounted, matched without regard to case; this list and last are
// guarded by lock.
std::vector<std::wstring> mounted;
sandbox_pak_call last;

// The build's table gives an offset, and adding the executable's module base turns it into an
// address in the running process.
void* handler_address(std::uint32_t sandbox_addresses::*field) {
  const sandbox_addresses* addresses = sandbox_addresses_of(sandbox_build());
  return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)) + addresses->*field);
}

// The delegate variable gets a pointer to the instance, shaped by state: "bound" points at the
// handler, "other" at the opposite handler, "no-object" clears the target, and "unbound" nulls the
// variable instead. A missing variable or an unknown state returns false without writing the
// variable.
bool set_delegate(std::uint32_t sandbox_addresses::*variable, delegate_instance& instance,
                  std::uint32_t sandbox_addresses::*handler, std::uint32_t sandbox_addresses::*other,
                  const std::string& state) {
  void** cell = sandbox_variable(variable);
  if (!cell) return false;
  instance.target = &platform;
  instance.function = handler_address(handler);
  // "bound" keeps the target and handler just set.
  if (state == "bound") {
  } else if (state == "unbound") {
    *cell = nullptr;
    return true;
  } else if (state == "other") {
    instance.function = handler_address(other);
  } else if (state == "no-object") {
    instance.target = nullptr;
  } else {
    return false;
  }
  *cell = &instance;
  return true;
}

// Every call is recorded before the handler decides, even one with a wrong target, so calls counts
// them all.
std::wstring record_call(void* target, const void* path_record, std::int32_t order) {
  auto path = static_cast<const engine_string*>(path_record);
  last.calls++;
  last.target = target;
  last.path = path->text ? path->text : L"";
  last.count = path->count;
  last.capacity = path->capacity;
  last.order = order;
  return last.path;
}

std::vector<std::wstring>::iterator find_mounted(const std::wstring& path) {
  for (auto it = mounted.begin(); it != mounted.end(); ++it) {
    if (_wcsicmp(it->c_str(), path.c_str()) == 0) return it;
  }
  return mounted.end();
}

}  // namespace

void* engine_mount_pak_handler(void* target, const void* path_record, std::int32_t order) {
  std::lock_guard hold(lock);
  std::wstring path = record_call(target, path_record, order);
  // A call whose target is not the platform mounts nothing.
  if (target != &platform) return nullptr;
  DWORD attributes = GetFileAttributesW(path.c_str());
  // A missing path or a directory fails: a folder's path returns null.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  if (find_mounted(path) == mounted.end()) mounted.push_back(path);  // mounting twice keeps one
  return &platform;
}

bool engine_unmount_pak_handler(void* target, const void* path_record) {
  std::lock_guard hold(lock);
  std::wstring path = record_call(target, path_record, 0);
  if (target != &platform) return false;
  auto it = find_mounted(path);
  // A path that is not mounted fails, so a second unmount of the same pak returns false.
  if (it == mounted.end()) return false;
  mounted.erase(it);
  return true;
}

// Each delegate is bound to its own handler, with the platform as target.
void sandbox_install_pak_delegates() {
  sandbox_set_mount_delegate("bound");
  sandbox_set_unmount_delegate("bound");
}

bool sandbox_set_mount_delegate(const std::string& state) {
  return set_delegate(&sandbox_addresses::mount_pak_delegate, mount_delegate, &sandbox_addresses::mount_pak_handler,
                      &sandbox_addresses::unmount_pak_handler, state);
}

bool sandbox_set_unmount_delegate(const std::string& state) {
  return set_delegate(&sandbox_addresses::unmount_pak_delegate, unmount_delegate,
                      &sandbox_addresses::unmount_pak_handler, &sandbox_addresses::mount_pak_handler, state);
}

std::vector<std::wstring> sandbox_mounted_paks() {
  std::lock_guard hold(lock);
  return mounted;
}

// Only the list is cleared; the delegates and the last call stay as they are.
void sandbox_forget_mounted_paks() {
  std::lock_guard hold(lock);
  mounted.clear();
}

sandbox_pak_call sandbox_last_pak_call() {
  std::lock_guard hold(lock);
  return last;
}

void* sandbox_pak_platform() { return &platform; }
