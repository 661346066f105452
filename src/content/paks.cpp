// quellix_mount_paks and quellix_unmount_paks: hand every pak path of the request to the
// engine's own pak handler, after checking that the engine's delegate is bound to it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/path_rule.h"
#include "base/platform_path.h"
#include "base/request_lines.h"
#include "base/text.h"
#include "base/utf8_text.h"
#include "content/content_status.h"
#include "content/engine_access.h"
#include "content/handlers.h"
#include "content/requests.h"
#include "host/build.h"
#include "host/lock.h"
#include "host/module.h"
#include "host/refusals.h"
#include "registry/worlds.h"

namespace quellix {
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

// The request's lines, each whole: a path the engine can take, in UTF-16, or a line that is
// refused whole with the reason (a blank line is neither and is passed over). Nothing of a line
// that does not fit the engine's string is ever handed to the engine.
struct path_reader {
  line_source source;
  request_line<line_capacity> line;
  wchar_t path[path_capacity];
  char refusal[160];  // set when the line is refused

  explicit path_reader(std::string_view request) : source{request} {}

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

// Paks mounted through the module and not unmounted since, for the status reply: each by its
// path reduced by the one rule (UTF-8), which is also the text the engine got.
struct mounted_entry {
  std::string path;
  std::wstring container;  // its container's key, worked out at the mount rather than at every status
  std::uint32_t table = 0;  // the table its mount asked for: its notes are asked for by that number
};
SRWLOCK paks_lock = SRWLOCK_INIT;
std::vector<mounted_entry> paks_now;

std::u16string_view u16(const std::wstring& text) { return {reinterpret_cast<const char16_t*>(text.data()), text.size()}; }
std::wstring wide_of(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

bool same_pak(const std::string& a, const std::string& b) {
  std::u16string wa, wb;
  return utf16_of(a, wa) && utf16_of(b, wb) && same_path(wa, wb);
}

// A copy of the list, taken under the lock; what is compared is compared outside it, since a
// comparison may need memory and nothing may leave the lock held.
std::vector<mounted_entry> paks_listed() {
  std::vector<mounted_entry> copy;
  lock_hold hold(paks_lock, lock_mode::shared);
  try {
    copy = paks_now;
  } catch (...) {
    copy.clear();
  }
  return copy;
}

bool is_mounted(const std::string& path) {
  for (const auto& p : paks_listed()) {
    if (same_pak(p.path, path)) return true;
  }
  return false;
}

// The spelling the engine got at the mount, for a path listed as mounted: the engine's own
// comparison of pak names need not fold letters as the file system does.
std::wstring mounted_spelling(const std::wstring& path) {
  const std::string text = utf8_of(u16(path));
  for (const auto& p : paks_listed()) {
    std::u16string wide;
    if (same_pak(p.path, text) && utf16_of(p.path, wide)) return wide_of(wide);
  }
  return path;
}

// True when the pak was added to the list.
bool note_mounted(const std::string& path, const std::wstring& container) {
  if (is_mounted(path)) return false;
  std::wstring key = container.empty() ? std::wstring() : container_key(container.c_str());
  bool added = false;
  lock_hold hold(paks_lock);
  try {
    paks_now.push_back({path, std::move(key)});
    added = true;
  } catch (...) {
    // The status shows one pak fewer; the mount itself stands.
  }
  return added;
}

// The table a mount asked for, once it is known, on the paks that mount added (the last
// `count` of the list: only this module's handlers change it, one call at a time).
void note_mount_table(std::size_t count, std::uint32_t table) {
  lock_hold hold(paks_lock);
  for (std::size_t i = paks_now.size() - std::min(count, paks_now.size()); i < paks_now.size(); ++i) {
    paks_now[i].table = table;
  }
}

void note_unmounted(const std::string& path) {
  // Which entries go is worked out on a copy; the list loses them under the lock, by position.
  const std::vector<mounted_entry> listed = paks_listed();
  std::vector<bool> gone(listed.size(), false);
  for (std::size_t i = 0; i < listed.size(); ++i) gone[i] = same_pak(listed[i].path, path);
  lock_hold hold(paks_lock);
  // Only this module's handlers change the list, one call at a time: it is as it was copied.
  if (paks_now.size() == listed.size()) {
    for (std::size_t i = listed.size(); i-- > 0;) {
      if (gone[i]) paks_now.erase(paks_now.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// The container beside a pak: the same path with ".utoc" for its ".pak" (any letter case). Empty
// when the path does not end in ".pak".
std::wstring container_of(const std::wstring& pak) {
  const std::size_t length = pak.size();
  if (length < 4 || !same_path(u16(pak).substr(length - 4), u".PAK")) return {};
  return pak.substr(0, length - 4) + L".utoc";
}

// A request line as the engine gets it: reduced by the one rule, so that every spelling of one
// pak is one pak to the engine, the status and the world table alike. False, with the reason,
// for a line that names no file the engine can open as one (a device above all: its read would
// never return).
bool engine_path_of(const wchar_t* line, std::wstring& out, std::string& why) {
  const reduced_path reduced = reduced_platform_path(line);
  if (reduced.refusal != path_refusal::none) {
    why = path_refusal_reason(reduced);
    return false;
  }
  if (reduced.full.size() > path_capacity - 1) {
    why = utf8_of(reduced.full) + " is " + std::to_string(reduced.full.size()) +
          " characters long once whole; a pak path holds at most " + std::to_string(path_capacity - 1) + " characters";
    return false;
  }
  out = wide_of(reduced.full);
  return true;
}

engine_string make_string(const std::wstring& path, wchar_t (&buffer)[path_capacity]) {
  std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  return {buffer, static_cast<std::int32_t>(path.size() + 1), path_capacity};
}

// Why the engine refused a pak, when the file system can say: the engine gives no reason.
std::string refusal_cause(const std::wstring& path) {
  if (GetFileAttributesW(wide_of(verbatim_form(u16(path))).c_str()) != INVALID_FILE_ATTRIBUTES) return {};
  return ": " + platform_reason(GetLastError());
}

// A handler's log lines, kept until it knows whether the index worker will write them (with the
// index open, the game thread that mounts never waits for the log file, which engine threads
// append to at every lookup) or they go out now.
struct handler_lines {
  std::string text;
  bool kept = true;  // false once a line could not be kept: the rest go out at once

  void add(const std::string& line) {
    if (kept) {
      try {
        text.append(line).append("\n");
        return;
      } catch (...) {
        kept = false;
        flush();
      }
    }
    log_line("%s", line.c_str());
  }
  void flush() {
    log_lines(text.data(), text.size());
    text.clear();
  }
};

}  // namespace

std::vector<mounted_pak> mounted_paks() {
  const std::vector<mounted_entry> paths = paks_listed();
  std::vector<mounted_pak> out;
  try {
    for (const mounted_entry& pak : paths) {
      const std::int32_t worlds = worlds_indexed_from_key(pak.container);
      out.push_back({pak.path, worlds < 0 ? 0 : worlds, container_note_from_key(pak.container)});
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

std::string mount_notes(std::uint32_t table) {
  std::string out;
  if (table == 0) return out;
  try {
    for (const mounted_entry& pak : paks_listed()) {
      if (pak.table != table) continue;
      const std::string note = container_note_from_key(pak.container);
      if (!note.empty()) out += pak.path + ": " + note + "\n";
    }
  } catch (const std::bad_alloc&) {
    out.clear();
  }
  return out;
}

std::string mount_paks(std::string_view request) {
  const build_record* record = select_build();
  std::string error;
  handler_lines lines;
  std::string notes;  // lines after "ok N": what the count leaves out
  int mounted = 0;
  std::size_t listed = 0;  // paks this call added to the module's list
  try {
    path_reader reader(request);
    wchar_t buffer[path_capacity];
    char object_error[256] = "";
    while (reader.next()) {
      // A line the engine cannot take is refused as the engine refuses a path: the list stops.
      if (reader.refusal[0]) {
        error = reader.refusal;
        break;
      }
      std::wstring path;
      std::string why;
      if (!engine_path_of(reader.path, path, why)) {
        error = "line " + std::to_string(reader.line.number) + ": " + why;
        break;
      }
      const std::string shown = utf8_of(u16(path));
      if (is_mounted(shown)) {
        lines.add("mount " + shown + ": mounted already; not mounted again");
        notes += "\n" + shown + " is mounted already; not mounted again";
        continue;
      }
      void* object = bound_object(record->mount_pak_delegate, record->mount_pak_handler, "MountPak", object_error,
                                  sizeof object_error);
      if (!object) {
        error = object_error;
        break;
      }
      engine_string engine_path = make_string(path, buffer);
      if (!engine_address<mount_fn>(record->mount_pak_handler)(object, &engine_path, -1)) {
        error = "the engine refused " + shown + refusal_cause(path);
        break;
      }
      // The pak's worlds are indexed from the container beside it, wherever it lies.
      // Why it gives no world, when its mount point is the reason, is found by the index
      // worker's scan, which reads the container: the game thread never does.
      const std::wstring container = container_of(path);
      if (!container.empty() && GetFileAttributesW(wide_of(verbatim_form(u16(container))).c_str()) != INVALID_FILE_ATTRIBUTES) {
        add_mounted_container(container.c_str());
        lines.add("mounted " + shown);
      } else {
        lines.add("mounted " + shown + " (no .utoc beside it: its worlds are not indexed)");
      }
      if (note_mounted(shown, container)) ++listed;
      ++mounted;
    }
  } catch (const std::bad_alloc&) {
    error = "no memory to read the request";
  }
  // Worlds inside the new paks become known, whether any pak mounted or not, once the index
  // worker has published the table of this number; the game thread does not wait for it. A
  // refusal's line follows the lines of what was mounted first.
  if (!error.empty()) lines.flush();
  const std::uint32_t table = rescan_worlds_after(std::move(lines.text));
  if (table > 0) note_mount_table(listed, table);

  try {
    if (!error.empty()) {
      log_refusal(refusal_kind::mount, "mount: %s (%d mounted first)", error.c_str(), mounted);
      return "error " + error;
    }
    clear_refusal(refusal_kind::mount);
    return "ok " + std::to_string(mounted) + (table > 0 ? " indexing table " + std::to_string(table) : "") + notes;
  } catch (const std::bad_alloc&) {
    return "error no memory for the reply";
  }
}

std::string unmount_paks(std::string_view request) {
  const build_record* record = select_build();
  handler_lines lines;
  char error[576] = "";
  int unmounted = 0;
  int requested = 0;
  bool refused_line = false;
  try {
    path_reader reader(request);
    wchar_t buffer[path_capacity];
    while (reader.next()) {
      ++requested;
      // A line the engine cannot take names no pak that is mounted: asked for, not unmounted.
      if (reader.refusal[0]) {
        lines.flush();
        log_refusal(refusal_kind::unmount, "unmount: %s; not unmounted", reader.refusal);
        refused_line = true;
        continue;
      }
      std::wstring path;
      std::string why;
      if (!engine_path_of(reader.path, path, why)) {
        lines.flush();
        log_refusal(refusal_kind::unmount, "unmount: line %llu: %s; not unmounted",
                    static_cast<unsigned long long>(reader.line.number), why.c_str());
        refused_line = true;
        continue;
      }
      void* object =
          bound_object(record->unmount_pak_delegate, record->unmount_pak_handler, "UnmountPak", error, sizeof error);
      if (!object) break;
      path = mounted_spelling(path);
      const std::string shown = utf8_of(u16(path));
      engine_string engine_path = make_string(path, buffer);
      const bool done = engine_address<unmount_fn>(record->unmount_pak_handler)(object, &engine_path) != 0;
      lines.add("unmount " + shown + (done ? ": unmounted" : ": was not mounted"));
      if (done) {
        // The engine can no longer load the pak's worlds: they are forgotten at once.
        const std::wstring container = container_of(path);
        if (!container.empty()) drop_mounted_container(container.c_str());
        note_unmounted(shown);
        ++unmounted;
      }
    }
  } catch (const std::bad_alloc&) {
    std::snprintf(error, sizeof error, "no memory to read the request");
  }
  // The unmounted paks' worlds no longer resolve already; the table without them follows.
  if (error[0] || unmounted == 0) lines.flush();
  const std::uint32_t table = unmounted > 0 ? rescan_worlds_after(std::move(lines.text)) : 0;

  char reply[608];
  if (error[0]) {
    log_refusal(refusal_kind::unmount, "unmount: %s (%d unmounted first)", error, unmounted);
    std::snprintf(reply, sizeof reply, "error %s", error);
  } else {
    if (!refused_line) clear_refusal(refusal_kind::unmount);
    if (table > 0) {
      std::snprintf(reply, sizeof reply, "ok %d %d indexing table %u", unmounted, requested,
                    static_cast<unsigned>(table));
    } else {
      std::snprintf(reply, sizeof reply, "ok %d %d", unmounted, requested);
    }
  }
  return reply;
}

}  // namespace quellix
