// The last refusal of each kind of action, in the exact words of its log line, so that a mod
// can learn why from the status reply instead of from the log file. Each carries a sequence
// number (one count for the process, so a mod tells a new refusal from one it saw before) and
// the call it came from; a success of the same kind clears it.
#pragma once

#include <cstdint>
#include <string>

namespace quellix {

enum class refusal_kind { open, rescan, mount, unmount, scenario, place, engine, variant, armor, build, count };

// The kind as the status reply names it ("open", "rescan", ..., "armor", "build": the records file).
const char* refusal_kind_name(refusal_kind kind);

// Logs the printf-formatted line whole, as log_line does, and keeps it as the last refusal of
// `kind`.
void log_refusal(refusal_kind kind, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(ms_printf, 2, 3)))
#endif
    ;

// Keeps `line` as the last refusal of `kind` without logging it (it is logged already).
void note_refusal(refusal_kind kind, const char* line);

// A success of `kind`: its refusal is no longer the news.
void clear_refusal(refusal_kind kind);

// The export a refusal made on this thread is told to come from while the scope lasts; without
// one, the export that makes refusals of that kind.
class refusal_call {
 public:
  explicit refusal_call(const char* export_name);
  ~refusal_call();
  refusal_call(const refusal_call&) = delete;
  refusal_call& operator=(const refusal_call&) = delete;

 private:
  const char* outer_;
};

struct refusal {
  std::uint64_t sequence = 0;  // 0: none
  std::string call;
  std::string text;  // whole, or cut at a character with a mark, and UTF-8
};

// The last refusal of `kind` in this process; sequence 0 when there is none.
refusal last_refusal_of(refusal_kind kind);

// Its text alone; empty when there is none.
std::string last_refusal(refusal_kind kind);

}  // namespace quellix
