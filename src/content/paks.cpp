// quellix_mount_paks and quellix_unmount_paks: hand every pak path of the request to the
// engine's own pak handler, after checking that the engine's delegate is bound to it.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bridge/build.h"
#include "bridge/channel.h"
#include "bridge/module.h"
#include "bridge/utf8_text.h"
#include "content/engine_access.h"
#include "content/requests.h"
#include "registry/worlds.h"

namespace {

constexpr int path_capacity = 512;

// The engine's string as its pak handlers take it.
struct engine_string {
  const wchar_t* text;
  std::int32_t count;  // characters, NUL included
  std::int32_t capacity;
};

using mount_fn = void* (*)(void* object, engine_string* path, std::int32_t order);
using unmount_fn = unsigned char (*)(void* object, engine_string* path);  // the low byte decides

// Offsets in a bound delegate instance.
constexpr std::size_t delegate_object = 24;
constexpr std::size_t delegate_function = 32;

// A pointer as the Microsoft runtime prints "%p": sixteen upper-case hexadecimal digits. Spelt
// out here because the runtimes this module is built with disagree on the case.
void pointer_text(const void* pointer, char (&out)[17]) {
  auto value = reinterpret_cast<std::uintptr_t>(pointer);
  for (int i = 15; i >= 0; --i, value >>= 4) out[i] = "0123456789ABCDEF"[value & 15];
  out[16] = '\0';
}

// The object the delegate binds, when it is bound to the handler this build binds there, and
// with an object; otherwise null with the reason in `error`. Read afresh on every call, so a
// delegate the engine binds late is found later.
void* bound_object(std::uint32_t delegate_rva, std::uint32_t handler_rva, const char* delegate_name, char* error,
                   std::size_t error_size) {
  void* instance = *engine_address<void**>(delegate_rva);
  if (!instance) {
    std::snprintf(error, error_size, "%s is not bound", delegate_name);
    return nullptr;
  }
  void* object = read_at<void*>(instance, delegate_object);
  void* function = read_at<void*>(instance, delegate_function);
  void* expected = engine_address<void*>(handler_rva);
  if (function != expected || !object) {
    char bound[17], wanted[17];
    pointer_text(function, bound);
    pointer_text(expected, wanted);
    std::snprintf(error, error_size, "%s is bound to %s (expected %s)", delegate_name, bound, wanted);
    return nullptr;
  }
  return object;
}

// The request's lines, trimmed and converted; blank lines and text that is not UTF-8 are
// skipped. Lines longer than the buffer arrive in pieces, each taken as a path of its own.
struct path_reader {
  std::FILE* request;
  char line[512];
  wchar_t path[path_capacity];

  bool next() {
    while (std::fgets(line, sizeof line, request)) {
      if (trim_request_line(line) == 0) continue;
      if (utf8_to_wide(line, path, path_capacity)) return true;
    }
    return false;
  }
};

engine_string make_string(const wchar_t* path, wchar_t (&buffer)[path_capacity]) {
  std::size_t length = std::wcslen(path);
  std::memcpy(buffer, path, (length + 1) * sizeof(wchar_t));
  return {buffer, static_cast<std::int32_t>(length + 1), path_capacity};
}

}  // namespace

extern "C" int quellix_mount_paks(void*) {
  ensure_started();
  const build_record* record = select_build();
  if (!record) {
    write_reply("mount_reply.txt", "error this game build is not one QUELLIX knows; maps cannot be mounted live");
    return 0;
  }
  std::FILE* request = open_request_or_reply("mount_request.txt", "mount_reply.txt");
  if (!request) return 0;
  char error[576] = "";
  int mounted = 0;
  path_reader reader{request, {}, {}};
  wchar_t buffer[path_capacity];
  while (reader.next()) {
    void* object = bound_object(record->mount_pak_delegate, record->mount_pak_handler, "MountPak", error, sizeof error);
    if (!object) break;
    engine_string path = make_string(reader.path, buffer);
    if (!engine_address<mount_fn>(record->mount_pak_handler)(object, &path, -1)) {
      std::snprintf(error, sizeof error, "the engine refused %s", utf8_path(reader.path).c_str());
      break;
    }
    log_line("mounted %s", reader.line);
    ++mounted;
  }
  std::fclose(request);

  // Worlds inside the new paks become known, whether any pak mounted or not.
  rescan_worlds();

  char reply[608];
  if (error[0]) {
    log_line("mount: %s (%d mounted first)", error, mounted);
    std::snprintf(reply, sizeof reply, "error %s", error);
  } else {
    std::snprintf(reply, sizeof reply, "ok %d", mounted);
  }
  write_reply("mount_reply.txt", reply);
  return 0;
}

extern "C" int quellix_unmount_paks(void*) {
  ensure_started();
  const build_record* record = select_build();
  if (!record) {
    write_reply("unmount_reply.txt", "error this game build is not one QUELLIX knows");
    return 0;
  }
  std::FILE* request = open_request_or_reply("unmount_request.txt", "unmount_reply.txt");
  if (!request) return 0;
  char error[576] = "";
  int unmounted = 0;
  int requested = 0;
  path_reader reader{request, {}, {}};
  wchar_t buffer[path_capacity];
  while (reader.next()) {
    ++requested;
    void* object =
        bound_object(record->unmount_pak_delegate, record->unmount_pak_handler, "UnmountPak", error, sizeof error);
    if (!object) break;
    engine_string path = make_string(reader.path, buffer);
    const bool done = engine_address<unmount_fn>(record->unmount_pak_handler)(object, &path) != 0;
    log_line("unmount %s: %s", reader.line, done ? "unmounted" : "was not mounted");
    if (done) ++unmounted;
  }
  std::fclose(request);

  char reply[608];
  if (error[0]) {
    std::snprintf(reply, sizeof reply, "error %s", error);
  } else {
    std::snprintf(reply, sizeof reply, "ok %d %d", unmounted, requested);
  }
  write_reply("unmount_reply.txt", reply);
  return 0;
}
