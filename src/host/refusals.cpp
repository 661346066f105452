#include "host/refusals.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "host/lock.h"
#include "host/module.h"

namespace quellix {
namespace {

constexpr int kinds = static_cast<int>(refusal_kind::count);
const char* const names[kinds] = {"open", "rescan", "mount", "unmount", "scenario", "place", "engine", "variant", "armor", "build"};
const char* const default_calls[kinds] = {
    "quellix_map_registry_open", "quellix_map_registry_rescan", "quellix_mount_paks",
    "quellix_unmount_paks",      "quellix_scenario_add",        "quellix_scenario_place",
    "quellix_megalo_on",         "quellix_megalo_variant",      "quellix_team_armor_on",
    // The records file is read by whichever export first needs the engine; the registry open mostly.
    "quellix_map_registry_open"};

// A status line is one line of a reply of at most 32767 bytes that holds every kind's.
constexpr std::size_t kept_bytes = 2048;

SRWLOCK lock = SRWLOCK_INIT;
refusal last[kinds];
std::uint64_t sequence = 0;  // under lock
thread_local const char* current_call = nullptr;

// The text as one line of the status: line breaks as blanks, and at most kept_bytes, cut
// between characters with a mark.
std::string as_status_text(const char* line) {
  std::string text = utf8_cut(line, kept_bytes);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

const char* refusal_kind_name(refusal_kind kind) { return names[static_cast<int>(kind)]; }

refusal_call::refusal_call(const char* export_name) : outer_(current_call) { current_call = export_name; }
refusal_call::~refusal_call() { current_call = outer_; }

void note_refusal(refusal_kind kind, const char* line) {
  const int k = static_cast<int>(kind);
  try {
    refusal fresh{0, current_call ? current_call : default_calls[k], as_status_text(line)};
    lock_hold hold(lock);
    fresh.sequence = ++sequence;
    last[k] = std::move(fresh);
  } catch (...) {
    // No memory to keep it: the log has the line.
  }
}

void clear_refusal(refusal_kind kind) {
  lock_hold hold(lock);
  last[static_cast<int>(kind)] = refusal{};
}

void log_refusal(refusal_kind kind, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof line) {
    log_line("%s", line);
    note_refusal(kind, line);
    return;
  }
  // Longer than the buffer: formatted again, whole.
  try {
    std::string whole(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(whole.data(), whole.size(), format, args);
    va_end(args);
    log_line("%s", whole.c_str());
    note_refusal(kind, whole.c_str());
  } catch (...) {
    const std::string cut = utf8_cut(line, sizeof line - 16);
    log_line("%s", cut.c_str());
    note_refusal(kind, cut.c_str());
  }
}

refusal last_refusal_of(refusal_kind kind) {
  lock_hold hold(lock, lock_mode::shared);
  try {
    return last[static_cast<int>(kind)];
  } catch (...) {
    return refusal{};
  }
}

std::string last_refusal(refusal_kind kind) { return last_refusal_of(kind).text; }

}  // namespace quellix
