#include "base/platform_path.h"

#include "base/path_rule.h"
#include "base/text.h"

#ifdef _WIN32
#include <windows.h>

#else
#include <cerrno>
#include <cstring>
#endif

namespace quellix {

#ifdef _WIN32

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide texts are UTF-16");

namespace {

std::u16string_view as_u16(std::wstring_view text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

std::wstring as_wide(const std::u16string& text) {
  return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

}  // namespace

std::u16string current_folder() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring folder(n, L'\0');
  n = GetCurrentDirectoryW(n, folder.data());
  if (n == 0 || n >= folder.size()) return {};
  folder.resize(n);
  return std::u16string(as_u16(folder));
}

reduced_path reduced_platform_path(std::wstring_view path) { return reduce_path(as_u16(path), current_folder()); }

// Every path the module opens is reduced by the one rule and opened in the \\?\ form, so that
// the platform reduces nothing more: a name such as COM1.utoc is the file of that name, never the
// device, and a path of any length opens. What is no file at all (a device's own path, a relative
// path with no current folder) gives nothing to open.
std::wstring platform_path(std::wstring_view path) {
  const reduced_path reduced = reduced_platform_path(path);
  switch (reduced.refusal) {
    case path_refusal::none:
    case path_refusal::device_name:
      return as_wide(verbatim_form(reduced.full));
    case path_refusal::verbatim_only:
      return std::wstring(path);  // already in that form, and meant as written
    default:
      return {};
  }
}

std::wstring platform_path(std::string_view path) {
  std::u16string wide;
  if (!utf16_of(path, wide) || wide.empty()) return {};
  return platform_path(std::wstring_view(reinterpret_cast<const wchar_t*>(wide.data()), wide.size()));
}

std::string utf8_of(std::wstring_view text) { return utf8_of(as_u16(text)); }

std::FILE* open_path(const char* path, const char* mode) {
  std::wstring wide_path = platform_path(std::string_view(path));
  if (wide_path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  SetLastError(ERROR_SUCCESS);
  std::FILE* file = _wfopen(wide_path.c_str(), wide_mode.c_str());
  // The C runtime keeps the platform's code; one that failed without one is still a failure.
  if (!file && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_OPEN_FAILED);
  return file;
}

std::uint32_t last_platform_error() { return GetLastError(); }

std::filesystem::path filesystem_path(const char* path) {
  std::wstring wide = platform_path(std::string_view(path));
  return wide.empty() && *path ? std::filesystem::path(u8"\uFFFD") : std::filesystem::path(wide);
}

std::string platform_reason(std::uint32_t error) {
  if (error == device_name_error) return device_name_reason;
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) {
    length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                FORMAT_MESSAGE_MAX_WIDTH_MASK,
                            nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  std::string reason;
  if (length != 0 && text) {
    std::wstring_view message(text, length);
    while (!message.empty() && (message.back() == L' ' || message.back() == L'\r' || message.back() == L'\n')) {
      message.remove_suffix(1);
    }
    reason = utf8_of(message) + " ";
  }
  if (text) LocalFree(text);
  return reason + "(error " + std::to_string(error) + ")";
}

#else

std::FILE* open_path(const char* path, const char* mode) { return std::fopen(path, mode); }

std::filesystem::path filesystem_path(const char* path) { return path; }

std::uint32_t last_platform_error() { return static_cast<std::uint32_t>(errno); }

std::string platform_reason(std::uint32_t error) {
  if (error == device_name_error) return device_name_reason;
  return std::string(std::strerror(static_cast<int>(error))) + " (error " + std::to_string(error) + ")";
}

#endif

std::string utf8_name(const std::filesystem::path& path) {
  std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace quellix
