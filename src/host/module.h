// Module start, paths and the log: what every export relies on before it does anything.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace quellix {

// The first call creates module_lock and computes the paths; later calls return at once.
// Safe when several threads make their first export call together.
void ensure_started();

// Appends the printf-formatted text and one newline to "map_registry.log" beside the module.
// The log is UTF-8: a "%s" argument must be UTF-8 (utf8_text.h converts engine texts). A line
// that cannot be written is dropped, and log_failure says why until a line gets through.
// Appends are serialised by the log's own lock, so lines never interleave and nothing that
// holds module_lock ever waits on the log file.
void log_line(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(ms_printf, 1, 2)))
#endif
    ;

// For code the engine calls (the registry's lookup, the simulation's hooks): the line as log_line
// would write it, queued in memory and written by the log writer thread, so the engine's thread
// never waits for the file or for another thread's append. Any log_line or log_lines writes what
// is queued first, so the file keeps the order lines were logged in. Without the writer thread
// (it could not start) the line is written at once.
void log_line_later(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(ms_printf, 1, 2)))
#endif
    ;

// Writes the queued lines now, on the calling thread: for a caller that reads the log next.
void log_settle();

// At the process's end: writes the queued lines if the log is free this instant (a thread the end
// stopped may hold it).
void write_log_at_exit();

// Appends `length` bytes of ready lines (each ending in "\n") to the log in one write, under the
// log's lock: a scan's lines land together, in order, whatever other threads log meanwhile.
void log_lines(const char* text, std::size_t length);

// Why the last line did not reach the log ("map_registry.log cannot be written at PATH: REASON"),
// or "" while the log is written. Replies and Lua returns carry it, so a mod still learns.
std::string log_failure();

// Full path of the log, as UTF-8; empty when the module's own path is unknown.
const char* log_path();

// The game's pak directory as UTF-8, ending in a backslash; empty when the game's path is unknown.
const char* paks_dir();

// The module's directory as UTF-8, with its trailing backslash; empty when unknown.
const char* module_dir();

// The module's directory followed by `name`, as UTF-8; empty when the directory is unknown.
// Open it with open_path (platform_path.h), which takes any length.
std::string module_file_path(const char* name);

// module_lock guards the world table; hold it with lock_hold (host/lock.h). Never hold it across
// a call into the engine, and never write the log while holding it: engine threads take it for
// every lookup.
CRITICAL_SECTION& module_lock();

// The log's lock, held around every append to the file (and so, as long as the file takes).
CRITICAL_SECTION& log_lock();

}  // namespace quellix
