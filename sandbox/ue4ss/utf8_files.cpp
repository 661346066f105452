#define QUELLIX_UTF8_FILES_IMPLEMENTATION
#include "sandbox/ue4ss/utf8_files.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::wstring wide(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), n);
  return out;
}

std::string utf8(const wchar_t* text, int length = -1) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  if (length < 0) out.pop_back();
  return out;
}

// A full path too long for the platform's plain form gets its extended-length form.
std::wstring platform(const char* path) {
  std::wstring w = wide(path);
  if (w.size() >= 248 && w.size() > 2 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/')) {
    for (wchar_t& c : w) {
      if (c == L'/') c = L'\\';
    }
    w = L"\\\\?\\" + w;
  }
  return w;
}

}  // namespace

extern "C" FILE* utf8_fopen(const char* path, const char* mode) {
  std::wstring name = platform(path);
  if (name.empty() && *path) {
    errno = EINVAL;
    return nullptr;
  }
  return _wfopen(name.c_str(), wide(mode).c_str());
}

extern "C" FILE* utf8_freopen(const char* path, const char* mode, FILE* stream) {
  return _wfreopen(platform(path).c_str(), wide(mode).c_str(), stream);
}

extern "C" int utf8_remove(const char* path) {
  std::wstring name = platform(path);
  if (DeleteFileW(name.c_str()) || RemoveDirectoryW(name.c_str())) return 0;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
  return -1;
}

extern "C" int utf8_rename(const char* from, const char* to) {
  if (MoveFileExW(platform(from).c_str(), platform(to).c_str(), 0)) return 0;
  errno = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? EEXIST : ENOENT;
  return -1;
}

// The process's own variable (game.setenv and the run's profile set it), as UTF-8. The text
// stays valid until the next call on the same thread, which is as long as Lua needs it.
extern "C" char* utf8_getenv(const char* name) {
  thread_local std::string value;
  std::wstring key = wide(name);
  DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) return nullptr;
  std::wstring text(n, L'\0');
  n = GetEnvironmentVariableW(key.c_str(), text.data(), n);
  text.resize(n);
  value = utf8(text.c_str(), static_cast<int>(text.size()));
  return value.data();
}

extern "C" HMODULE WINAPI utf8_LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags) {
  return LoadLibraryExW(platform(path).c_str(), file, flags);
}

// Lua puts the executable's folder into its package paths for "!". A folder whose UTF-8 does not
// fit Lua's buffer is given as ".": the game runs in that very folder.
extern "C" DWORD WINAPI utf8_GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size) {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || size == 0) return 0;
  std::string text = utf8(path.c_str(), static_cast<int>(n));
  if (text.size() >= size) text = ".\\" + text.substr(text.rfind('\\') + 1).substr(0, size > 3 ? size - 3 : 0);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}
