#include "host/module.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/platform_path.h"
#include "base/text.h"
#include "host/lock.h"

namespace quellix {
namespace {

CRITICAL_SECTION module_lock_section;
CRITICAL_SECTION log_lock;  // only around an append to the log file
INIT_ONCE start_once = INIT_ONCE_STATIC_INIT;
volatile LONG started = 0;

// Set once inside ensure_started and only read afterwards. Each path twice: as the platform
// takes it (wide, extended-length where long) and as UTF-8 for the log, replies and callers.
std::wstring log_file;         // platform form; empty when the module's own path is unknown
std::string log_path_text;     // UTF-8
std::string module_dir_text;   // UTF-8, ending in a backslash
std::string paks_dir_text;     // UTF-8, ending in a backslash

// Why the last append did not reach the log, empty while it does; under log_lock.
std::string log_trouble;
bool log_tried = false;  // an append was made (under log_lock)
// 1 while the last append got through: then there is no trouble to report, and a caller asking
// (every quellix_map_call does) need not wait for log_lock behind engine threads' appends.
volatile LONG log_written = 0;

std::u16string_view as_u16(const std::wstring& text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// The whole file name, however long: the platform cuts it silently to the buffer it is given.
std::wstring module_file_name(HMODULE module) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    if (name.size() >= 32768) return {};  // no path of the platform is longer
    name.resize(name.size() * 2);
  }
}

void compute_paths() {
  HMODULE self = nullptr;
  std::wstring module_path;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&compute_paths), &self)) {
    module_path = module_file_name(self);
  }
  if (!module_path.empty()) {
    std::u16string log = log_path_from_module_path(as_u16(module_path));
    log_path_text = utf8_of(log);
    module_dir_text = utf8_of(folder_of(log));
    log_file = platform_path(std::string_view(log_path_text));
  } else {
    log_trouble = "map_registry.log cannot be written: the module's own path is unknown (" +
                  platform_reason(last_platform_error()) + ")";
  }
  std::wstring exe_path = module_file_name(nullptr);
  if (!exe_path.empty()) paks_dir_text = utf8_of(paks_dir_from_exe_path(as_u16(exe_path)));
}

BOOL CALLBACK start_once_callback(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&module_lock_section);
  InitializeCriticalSection(&log_lock);
  try {
    compute_paths();
  } catch (...) {
    // No memory for the paths: the module runs without them, and says so.
    log_path_text.clear();
    log_file.clear();
    module_dir_text.clear();
    paks_dir_text.clear();
  }
  InterlockedExchange(&started, 1);
  return TRUE;
}


// Appends the bytes as text mode did (each "\n" as "\r\n"), under log_lock. The file is opened
// for each append, so it is never held open between lines, and a deleted log comes back.
void append_to_log(const char* text, std::size_t length) {
  log_tried = true;
  if (log_file.empty()) {
    if (log_trouble.empty()) log_trouble = "map_registry.log cannot be written: the module's own path is unknown";
    return;
  }
  HANDLE file = CreateFileW(log_file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = ERROR_SUCCESS;
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    char chunk[4096];
    std::size_t used = 0;
    auto flush = [&] {
      DWORD written = 0;
      if (used && error == ERROR_SUCCESS && (!WriteFile(file, chunk, static_cast<DWORD>(used), &written, nullptr) || written != used)) {
        error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
      }
      used = 0;
    };
    for (std::size_t i = 0; i < length; ++i) {
      if (used + 2 > sizeof chunk) flush();
      if (text[i] == '\n') chunk[used++] = '\r';
      chunk[used++] = text[i];
    }
    flush();
    CloseHandle(file);
  }
  InterlockedExchange(&log_written, error == ERROR_SUCCESS ? 1 : 0);
  try {
    if (error == ERROR_SUCCESS) {
      log_trouble.clear();
    } else {
      log_trouble = "map_registry.log cannot be written at " + log_path_text + ": " + platform_reason(error);
    }
  } catch (...) {
    log_trouble = "map_registry.log cannot be written";
  }
}

}  // namespace

void ensure_started() {
  if (started) return;
  InitOnceExecuteOnce(&start_once, start_once_callback, nullptr, nullptr);
}

CRITICAL_SECTION& module_lock() { return module_lock_section; }

const char* log_path() { return log_path_text.c_str(); }
const char* paks_dir() { return paks_dir_text.c_str(); }
const char* module_dir() { return module_dir_text.c_str(); }

std::string module_file_path(const char* name) {
  if (module_dir_text.empty()) return {};
  return module_dir_text + name;
}

std::string log_failure() {
  ensure_started();
  if (log_written) return {};
  lock_hold hold(log_lock);
  // Nothing written yet, or the last append failed: whether the log can be written now is learnt
  // by opening it for an append of nothing.
  if (!log_tried || !log_trouble.empty()) append_to_log("", 0);
  return log_trouble;
}

void log_line(const char* format, ...) {
  ensure_started();
  char line[2048];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof line - 1) {
    line[n] = '\n';
    lock_hold hold(log_lock);
    append_to_log(line, static_cast<std::size_t>(n) + 1);
    return;
  }
  // A line longer than the buffer is written whole, never cut.
  try {
    std::string whole(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(whole.data(), whole.size(), format, args);
    va_end(args);
    whole.back() = '\n';
    lock_hold hold(log_lock);
    append_to_log(whole.data(), whole.size());
  } catch (...) {
    // No memory for the line: what fits goes out, marked as cut.
    std::memcpy(line + sizeof line - 8, "[...]\n", 7);
    lock_hold hold(log_lock);
    append_to_log(line, sizeof line - 1);
  }
}

void log_lines(const char* text, std::size_t length) {
  ensure_started();
  if (length == 0) return;
  lock_hold hold(log_lock);
  append_to_log(text, length);
}

}  // namespace quellix
