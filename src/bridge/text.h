// Bounded 8-bit text helpers: every path buffer of the module is fixed, and none may overflow.
#pragma once

#include <cstddef>
#include <cstring>

// Appends `tail` to the terminated text in `buffer` of `size` bytes. Returns false and leaves
// the buffer unchanged when the result and its terminator would not fit.
inline bool append_bounded(char* buffer, std::size_t size, const char* tail) {
  std::size_t have = strnlen(buffer, size);
  std::size_t add = std::strlen(tail);
  if (have >= size || add >= size - have) return false;
  std::memcpy(buffer + have, tail, add + 1);
  return true;
}

// Ends the text at its last backslash (keep_backslash: just after it). No backslash: unchanged.
inline void cut_at_last_backslash(char* text, bool keep_backslash) {
  char* last = std::strrchr(text, '\\');
  if (last) last[keep_backslash ? 1 : 0] = '\0';
}
