/*
 * Keeps the last refused line of each kind of action in a fixed table under a reader-writer lock:
 * writers take it alone and status readers share it.
 */
#include "bridge/refusals.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bridge/module.h"

namespace {

constexpr int kinds = static_cast<int>(refusal_kind::count);
// Indexed by the enum's value, so this order must match refusal_kind's.
const char* const names[kinds] = {"open", "rescan", "mount", "unmount", "scenario", "place", "engine", "variant", "armor", "build"};

SRWLOCK lock = SRWLOCK_INIT;
// Zeroed static storage, so a kind with nothing kept reads as empty; a longer line is cut to 1023
// bytes.
char last[kinds][1024];

}  // namespace

const char* refusal_kind_name(refusal_kind kind) { return names[static_cast<int>(kind)]; }

void note_refusal(refusal_kind kind, const char* line) {
  AcquireSRWLockExclusive(&lock);
  std::snprintf(last[static_cast<int>(kind)], sizeof last[0], "%s", line);
  ReleaseSRWLockExclusive(&lock);
}

void log_refusal(refusal_kind kind, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log_line("%s", line);
  note_refusal(kind, line);
}

std::string last_refusal(refusal_kind kind) {
  AcquireSRWLockShared(&lock);
  std::string text = last[static_cast<int>(kind)];
  ReleaseSRWLockShared(&lock);
  return text;
}
