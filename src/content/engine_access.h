// What the live-content handlers share on the Windows side: the engine's allocator in the
// form the row-map and campaign-list operations take, UTF-8 to UTF-16 conversion and reading
// a whole short request.
#pragma once

#include <cstddef>
#include <cstdio>

#include "content/engine_memory.h"

// engine_alloc / engine_free of the selected build.
engine_allocator module_engine_allocator();

// Converts a terminated UTF-8 text into `out` (`capacity` characters, terminator included).
// False, with `out` empty, for text that is not UTF-8 or does not fit.
bool utf8_to_wide(const char* text, wchar_t* out, int capacity);

// Reads at most size - 1 bytes of the request, terminates them, closes the stream and returns
// the number read. The fields of a request fit many times over.
std::size_t read_short_request(std::FILE* request, char* buffer, std::size_t size);
