// The last refusal of each kind of action, in the exact words of its log line, so that a mod
// can learn why from the status reply instead of from the log file.
#pragma once

#include <string>

enum class refusal_kind { open, rescan, mount, unmount, scenario, place, engine, variant, armor, build, count };

// The kind as the status reply names it ("open", "rescan", ..., "armor", "build": the records file).
const char* refusal_kind_name(refusal_kind kind);

// Logs the printf-formatted line, as log_line does, and keeps it as the last refusal of `kind`.
void log_refusal(refusal_kind kind, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(ms_printf, 2, 3)))
#endif
    ;

// Keeps `line` as the last refusal of `kind` without logging it (it is logged already).
void note_refusal(refusal_kind kind, const char* line);

// The last refusal of `kind` in this process; empty when there was none.
std::string last_refusal(refusal_kind kind);
