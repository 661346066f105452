// Module start, paths and the log: what every export relies on before it does anything.
#pragma once

#include <cstddef>

// The first call creates module_lock and computes the paths; later calls return at once.
// Safe when several threads make their first export call together.
void ensure_started();

// Appends the printf-formatted text and one newline to "map_registry.log" beside the module.
// "%ls" takes a wide text (only Latin-1 survives it: use utf8_text.h and "%s" for engine texts).
// A log that cannot be opened drops the line. Appends are serialised by the log's own lock, so
// lines never interleave and nothing that holds module_lock ever waits on the log file.
void log_line(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(ms_printf, 1, 2)))
#endif
    ;

// Appends `length` bytes of ready lines (each ending in "\n") to the log in one write, under the
// log's lock: a scan's lines land together, in order, whatever other threads log meanwhile.
void log_lines(const char* text, std::size_t length);

// Full path of the log; empty when it did not fit in 260 bytes (the module then runs without one).
const char* log_path();

// The game's pak directory, ending in a backslash; empty when it did not fit.
const char* paks_dir();

// The module's directory with its trailing backslash, followed by `name`, into `out`.
// Returns false (and leaves `out` empty) when the result would not fit in `size` bytes.
bool module_file_path(const char* name, char* out, std::size_t size);

// module_lock guards the world table. Never hold it across a call into the engine, and never
// write the log while holding it: engine threads take it for every lookup.
void module_lock_enter();
void module_lock_leave();

struct module_lock_guard {
  module_lock_guard() { module_lock_enter(); }
  ~module_lock_guard() { module_lock_leave(); }
  module_lock_guard(const module_lock_guard&) = delete;
  module_lock_guard& operator=(const module_lock_guard&) = delete;
};
