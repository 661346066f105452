// quellix_mount_paks and quellix_unmount_paks: hand every pak path of the request to the
// engine's own pak handler, after checking that the engine's delegate is bound to it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/build.h"
#include "bridge/channel.h"
#include "bridge/module.h"
#include "bridge/refusals.h"
#include "bridge/request_lines.h"
#include "bridge/utf8_text.h"
#include "content/content_status.h"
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
    // Bound to the right handler but to no object: the two addresses agree, and the text says
    // what is wrong instead.
    std::snprintf(error, error_size, "%s is bound to %s (expected %s)%s", delegate_name, bound, wanted,
                  function == expected ? " without an object" : "");
    return nullptr;
  }
  return object;
}

constexpr std::size_t line_capacity = 2048;  // more UTF-8 than 511 UTF-16 characters ever take

int next_byte(void* request) { return static_cast<request_bytes*>(request)->next(); }

// The request's lines, each whole: a path the engine can take, in UTF-16, or a line that is
// refused whole with the reason (a blank line is neither and is passed over). Nothing of a line
// that does not fit the engine's string is ever handed to the engine.
struct path_reader {
  line_source source;
  request_line<line_capacity> line;
  wchar_t path[path_capacity];
  char refusal[160];  // set when the line is refused

  explicit path_reader(request_bytes& request) : source{next_byte, &request} {}

  bool next() {
    while (read_request_line(source, line)) {
      if (line.length == 0) continue;
      refusal[0] = '\0';
      const auto number = static_cast<unsigned long long>(line.number);
      const auto length = static_cast<unsigned long long>(line.length);
      int characters = 0;
      if (line.zero_byte) {
        std::snprintf(refusal, sizeof refusal, "line %llu holds a zero byte; a pak path cannot", number);
      } else if (!line.whole()) {
        std::snprintf(refusal, sizeof refusal, "line %llu is %llu bytes long; a pak path holds at most %d characters",
                      number, length, path_capacity - 1);
      } else if ((characters = utf8_length_in_wide(line.text)) < 0) {
        std::snprintf(refusal, sizeof refusal, "line %llu is not UTF-8 text", number);
      } else if (characters > path_capacity - 1) {
        std::snprintf(refusal, sizeof refusal,
                      "line %llu is %d characters long; a pak path holds at most %d characters", number, characters,
                      path_capacity - 1);
      } else {
        utf8_to_wide(line.text, path, path_capacity);
      }
      return true;
    }
    return false;
  }
};

// Paks mounted through the module and not unmounted since, for the status reply, each with the
// key of its container, worked out once at the mount rather than at every status.
struct noted_pak {
  std::string path;
  std::wstring container;
};
SRWLOCK paks_lock = SRWLOCK_INIT;
std::vector<noted_pak> paks_now;

bool same_path(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c == '/' ? '\\' : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

void note_mounted(const char* path, const std::wstring& container) {
  std::wstring key = container.empty() ? std::wstring() : container_key(container.c_str());
  AcquireSRWLockExclusive(&paks_lock);
  try {
    bool listed = false;
    for (const auto& p : paks_now) listed = listed || same_path(p.path, path);
    if (!listed) paks_now.push_back({path, std::move(key)});
  } catch (...) {
    // The status shows one pak fewer; the mount itself stands.
  }
  ReleaseSRWLockExclusive(&paks_lock);
}

void note_unmounted(const char* path) {
  AcquireSRWLockExclusive(&paks_lock);
  std::erase_if(paks_now, [&](const noted_pak& p) { return same_path(p.path, path); });
  ReleaseSRWLockExclusive(&paks_lock);
}

// The container beside a pak: the same path with ".utoc" for its ".pak" (any letter case). Empty
// when the path does not end in ".pak".
std::wstring container_of(const wchar_t* pak) {
  const std::size_t length = std::wcslen(pak);
  if (length < 4 || _wcsicmp(pak + length - 4, L".pak") != 0) return {};
  return std::wstring(pak, length - 4) + L".utoc";
}

// A handler's log lines, kept until it knows whether the index worker will write them (with the
// index open, the game thread that mounts never waits for the log file) or they go out now.
struct handler_lines {
  std::string text;
  bool kept = true;  // false once a line could not be kept: the rest go out at once

  void add(const char* first, const char* path, const char* last) {
    if (kept) {
      try {
        text.append(first).append(path).append(last).append("\n");
        return;
      } catch (...) {
        kept = false;
        flush();
      }
    }
    log_line("%s%s%s", first, path, last);
  }
  void flush() {
    log_lines(text.data(), text.size());
    text.clear();
  }
};

engine_string make_string(const wchar_t* path, wchar_t (&buffer)[path_capacity]) {
  std::size_t length = std::wcslen(path);
  std::memcpy(buffer, path, (length + 1) * sizeof(wchar_t));
  return {buffer, static_cast<std::int32_t>(length + 1), path_capacity};
}

}  // namespace

std::vector<mounted_pak> mounted_paks() {
  AcquireSRWLockShared(&paks_lock);
  std::vector<noted_pak> paks;
  try {
    paks = paks_now;
  } catch (...) {
    paks.clear();
  }
  ReleaseSRWLockShared(&paks_lock);
  std::vector<mounted_pak> out;
  try {
    for (noted_pak& pak : paks) {
      const std::int32_t worlds = worlds_indexed_from_key(pak.container);
      out.push_back({std::move(pak.path), worlds < 0 ? 0 : worlds});
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

extern "C" int quellix_mount_paks(void*) {
  ensure_started();
  const build_record* record = select_build();
  if (!record) {
    log_refusal(refusal_kind::mount, "mount: exe timestamp %08x is no build we have addresses for; nothing mounted",
                exe_timestamp());
    write_reply("mount_reply.txt", "error this game build is not one QUELLIX knows; maps cannot be mounted live");
    return 0;
  }
  request_bytes request;
  if (!open_request_bytes("mount_request.txt", "mount_reply.txt", request)) return 0;
  char error[line_capacity + 64] = "";
  int mounted = 0;
  handler_lines lines;
  path_reader reader(request);
  wchar_t buffer[path_capacity];
  while (reader.next()) {
    // A line the engine cannot take is refused as the engine refuses a path: the list stops.
    if (reader.refusal[0]) {
      std::snprintf(error, sizeof error, "%s", reader.refusal);
      break;
    }
    void* object = bound_object(record->mount_pak_delegate, record->mount_pak_handler, "MountPak", error, sizeof error);
    if (!object) break;
    engine_string path = make_string(reader.path, buffer);
    if (!engine_address<mount_fn>(record->mount_pak_handler)(object, &path, -1)) {
      std::snprintf(error, sizeof error, "the engine refused %s", reader.line.text);
      break;
    }
    // The pak's worlds are indexed from the container beside it, wherever it lies.
    std::wstring container = container_of(reader.path);
    if (!container.empty() && GetFileAttributesW(container.c_str()) != INVALID_FILE_ATTRIBUTES) {
      add_mounted_container(container.c_str());
      lines.add("mounted ", reader.line.text, "");
    } else {
      lines.add("mounted ", reader.line.text, " (no .utoc beside it: its worlds are not indexed)");
      container.clear();
    }
    note_mounted(reader.line.text, container);
    ++mounted;
  }

  // Worlds inside the new paks become known, whether any pak mounted or not, once the index
  // worker has published the table of this number; the game thread does not wait for it. A
  // refusal's line follows the lines of what was mounted first.
  if (error[0]) lines.flush();
  const std::uint32_t table = rescan_worlds_after(std::move(lines.text));

  char reply[sizeof error + 48];
  if (error[0]) {
    log_refusal(refusal_kind::mount, "mount: %s (%d mounted first)", error, mounted);
    std::snprintf(reply, sizeof reply, "error %s", error);
  } else if (table > 0) {
    std::snprintf(reply, sizeof reply, "ok %d indexing table %u", mounted, static_cast<unsigned>(table));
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
    log_refusal(refusal_kind::unmount, "unmount: exe timestamp %08x is no build we have addresses for; nothing unmounted",
                exe_timestamp());
    write_reply("unmount_reply.txt", "error this game build is not one QUELLIX knows");
    return 0;
  }
  request_bytes request;
  if (!open_request_bytes("unmount_request.txt", "unmount_reply.txt", request)) return 0;
  char error[576] = "";
  int unmounted = 0;
  int requested = 0;
  handler_lines lines;
  path_reader reader(request);
  wchar_t buffer[path_capacity];
  while (reader.next()) {
    ++requested;
    // A line the engine cannot take names no pak that is mounted: asked for, not unmounted.
    if (reader.refusal[0]) {
      lines.flush();
      log_refusal(refusal_kind::unmount, "unmount: %s; not unmounted", reader.refusal);
      continue;
    }
    void* object =
        bound_object(record->unmount_pak_delegate, record->unmount_pak_handler, "UnmountPak", error, sizeof error);
    if (!object) break;
    engine_string path = make_string(reader.path, buffer);
    const bool done = engine_address<unmount_fn>(record->unmount_pak_handler)(object, &path) != 0;
    lines.add("unmount ", reader.line.text, done ? ": unmounted" : ": was not mounted");
    if (done) {
      // The engine can no longer load the pak's worlds: they are forgotten at once.
      const std::wstring container = container_of(reader.path);
      if (!container.empty()) drop_mounted_container(container.c_str());
      note_unmounted(reader.line.text);
      ++unmounted;
    }
  }
  // The unmounted paks' worlds no longer resolve already; the table without them follows.
  if (error[0] || unmounted == 0) lines.flush();
  const std::uint32_t table = unmounted > 0 ? rescan_worlds_after(std::move(lines.text)) : 0;

  char reply[608];
  if (error[0]) {
    log_refusal(refusal_kind::unmount, "unmount: %s (%d unmounted first)", error, unmounted);
    std::snprintf(reply, sizeof reply, "error %s", error);
  } else if (table > 0) {
    std::snprintf(reply, sizeof reply, "ok %d %d indexing table %u", unmounted, requested,
                  static_cast<unsigned>(table));
  } else {
    std::snprintf(reply, sizeof reply, "ok %d %d", unmounted, requested);
  }
  write_reply("unmount_reply.txt", reply);
  return 0;
}
