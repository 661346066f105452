// Bounded 8-bit path texts. Every path buffer of the module is fixed (260 bytes), and none may
// overflow: a path that does not fit is dropped, and the module runs without it.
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

// "map_registry.log" in the folder of the module file. False (and `out` empty) when it does not fit.
inline bool log_path_from_module_path(const char* module_path, char* out, std::size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  if (!append_bounded(out, size, module_path)) return false;
  cut_at_last_backslash(out, true);
  if (append_bounded(out, size, "map_registry.log")) return true;
  out[0] = '\0';
  return false;
}

// The pak folder three folders above the executable: root\a\b\name.exe gives root\Content\Paks\.
// A cut that finds no backslash leaves the text as it is. False (and `out` empty) when it does not fit.
inline bool paks_dir_from_exe_path(const char* exe_path, char* out, std::size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  if (!append_bounded(out, size, exe_path)) return false;
  for (int i = 0; i < 3; ++i) cut_at_last_backslash(out, false);
  if (append_bounded(out, size, "\\Content\\Paks\\")) return true;
  out[0] = '\0';
  return false;
}
