// Module start, paths and the log: what every export relies on before it does anything.
#pragma once

#include <cstddef>

// The first call creates module_lock and computes the paths; later calls return at once.
// Safe when several threads make their first export call together.
void ensure_started();

// Appends the printf-formatted text and one newline to "map_registry.log" beside the module,
// under module_lock. "%ls" takes a wide text. A log that cannot be opened drops the line.
void log_line(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(ms_printf, 1, 2)))
#endif
    ;

// Full path of the log; empty when it did not fit in 260 bytes (the module then runs without one).
const char* log_path();

// The game's pak directory, ending in a backslash; empty when it did not fit.
const char* paks_dir();

// The module's directory with its trailing backslash, followed by `name`, into `out`.
// Returns false (and leaves `out` empty) when the result would not fit in `size` bytes.
bool module_file_path(const char* name, char* out, std::size_t size);

// module_lock guards the log and the world table. Never hold it across a call into the engine.
void module_lock_enter();
void module_lock_leave();

struct module_lock_guard {
  module_lock_guard() { module_lock_enter(); }
  ~module_lock_guard() { module_lock_leave(); }
  module_lock_guard(const module_lock_guard&) = delete;
  module_lock_guard& operator=(const module_lock_guard&) = delete;
};
