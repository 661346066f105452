#include "content/engine_access.h"

#include <windows.h>

#include "bridge/build.h"

engine_allocator module_engine_allocator() { return {engine_alloc, engine_free}; }

bool utf8_to_wide(const char* text, wchar_t* out, int capacity) {
  if (capacity <= 0) return false;
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, capacity) > 0) return true;
  out[0] = L'\0';
  return false;
}

std::size_t read_short_request(std::FILE* request, char* buffer, std::size_t size) {
  std::size_t n = std::fread(buffer, 1, size - 1, request);
  buffer[n] = '\0';
  std::fclose(request);
  return n;
}
