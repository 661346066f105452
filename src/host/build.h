// The known builds of the game executable and the engine entry points reached through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/build_record.h"

namespace quellix {

// The engine's 8-byte name: opaque, compared as two 32-bit halves; all zero means none.
struct engine_name {
  std::uint32_t low;
  std::uint32_t high;
};
static_assert(sizeof(engine_name) == 8);

inline bool operator==(engine_name a, engine_name b) { return a.low == b.low && a.high == b.high; }
inline bool is_none(engine_name n) { return n.low == 0 && n.high == 0; }

// The record of the running executable, or null for a build we have no addresses for: a
// built-in record by the time stamp first, then a record of the records file beside the module
// for this time stamp, then one of the file's for any time stamp. Every address is checked
// against the image's sections before the record is taken. A miss is not remembered: the next
// call looks again (the file is read again only when its size or time changed). While the
// search begun at load still runs, waits for it a frame's time at most, then gives null with
// `*still_matching` set: the caller refuses with that reason rather than stall its thread.
const build_record* select_build(bool* still_matching = nullptr);

// At load: when no built-in record has the executable's time stamp, begins the selection on a
// thread of the module's own, so that the records file's signatures are searched before an
// engine call needs them, not on the thread of that call (often the game thread). A known build
// costs nothing: no thread, no file look. `hold` (tests only): an event the thread waits for first.
void begin_build_search(void* hold = nullptr);

// Whether the search begun at load still runs.
bool build_search_running();

// The refusal's words while it does.
inline constexpr const char* build_still_matching =
    "the build records are still being matched against the executable; try again";

// Where the selected record came from: "built-in", or "FILE:LINE"; empty while none is selected.
std::string build_record_source();

// Load address of the game executable, and its PE TimeDateStamp.
std::uintptr_t exe_base();
std::uint32_t exe_timestamp();

// Address of a field of the selected record: exe_base() + rva. Only after select_build succeeded.
template <typename T>
T engine_address(std::uint32_t rva) {
  return reinterpret_cast<T>(exe_base() + rva);
}

// These need a selected record; every caller has called select_build and stopped on null.
engine_name name_from_string(const wchar_t* text);
void* engine_alloc(std::size_t size);
void engine_free(void* block);

}  // namespace quellix
