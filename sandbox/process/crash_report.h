// A crash is a failure: an exception that no handler takes, on any thread and in any module,
// ends the process with `crash_status` and one line on standard error, before a debugger or
// Wine's crash handler can get involved and report something else.
#pragma once

constexpr int crash_status = 3;

// Installs the report for this process; `program` starts its line ("game: crash: ...").
// Safe to call again: a module loaded since may have put a filter of its own in place.
void install_crash_report(const char* program);
