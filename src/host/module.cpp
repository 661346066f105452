#include "host/module.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/platform_path.h"
#include "base/text.h"
#include "host/lock.h"

namespace quellix {
namespace {

CRITICAL_SECTION module_lock_section;
CRITICAL_SECTION log_lock_section;  // only around an append to the log file
INIT_ONCE start_once = INIT_ONCE_STATIC_INIT;
volatile LONG started = 0;

// Lines logged by code the engine calls, waiting for the log writer: formatted into this buffer
// under queue_lock (held only for a copy), written to the file by the writer thread in order.
// Two fixed buffers, swapped when the queue is taken for writing, so queueing never allocates;
// when the queue is full, lines are counted instead and the count is logged where they would
// have been (the room past queue_capacity is for that line).
constexpr std::size_t queue_capacity = 64 * 1024;
constexpr std::size_t dropped_room = 96;
SRWLOCK queue_lock = SRWLOCK_INIT;
CONDITION_VARIABLE queue_filled = CONDITION_VARIABLE_INIT;
char buffers[2][queue_capacity + dropped_room];
char* queued = buffers[0];       // under queue_lock
std::size_t queued_used = 0;     // under queue_lock
unsigned long long dropped = 0;  // lines that found the queue full since it was last taken; under queue_lock
char* writing = buffers[1];      // swapped under both locks; written from under log_lock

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
  InitializeCriticalSection(&log_lock_section);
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

// Writes what is queued, in order, under log_lock (held by the caller): every append goes through
// here first, so the file keeps the order lines were logged in. One open and close for the lot.
void write_queued() {
  std::size_t length = 0;
  unsigned long long lost = 0;
  {
    lock_hold hold(queue_lock);
    length = queued_used;
    lost = dropped;
    std::swap(queued, writing);
    queued_used = 0;
    dropped = 0;
  }
  if (lost) {
    int n = std::snprintf(writing + length, dropped_room, "%llu log line(s) dropped: the log could not keep up\n", lost);
    if (n > 0 && static_cast<std::size_t>(n) < dropped_room) length += static_cast<std::size_t>(n);
  }
  if (length) append_to_log(writing, length);
}

// The log writer: wakes when lines are queued, writes them, waits again. Never ends; at the
// process's end the system stops it wherever it is.
DWORD WINAPI log_writer(void*) {
  for (;;) {
    {
      lock_hold hold(queue_lock);
      while (queued_used == 0 && dropped == 0) SleepConditionVariableSRW(&queue_filled, &queue_lock, INFINITE, 0);
    }
    lock_hold hold(log_lock_section);
    write_queued();
  }
}

INIT_ONCE writer_once = INIT_ONCE_STATIC_INIT;
volatile LONG writer_running = 0;

BOOL CALLBACK start_writer(PINIT_ONCE, PVOID, PVOID*) {
  HANDLE thread = CreateThread(nullptr, 0, log_writer, nullptr, 0, nullptr);
  if (thread) {
    CloseHandle(thread);
    InterlockedExchange(&writer_running, 1);
  }
  return TRUE;
}

// Starts the writer on the first line queued; false when it could not start, and then lines
// are written as they come, as before there was a writer.
bool writer_ready() {
  if (writer_running) return true;
  InitOnceExecuteOnce(&writer_once, start_writer, nullptr, nullptr);
  return writer_running != 0;
}

// log_line's work: the line formatted, then appended under log_lock after what is queued.
void append_formatted(const char* format, va_list args) {
  char line[2048];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(line, sizeof line - 1, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof line - 1) {
    va_end(again);
    line[n] = '\n';
    lock_hold hold(log_lock_section);
    write_queued();
    append_to_log(line, static_cast<std::size_t>(n) + 1);
    return;
  }
  // A line longer than the buffer is written whole, never cut.
  try {
    std::string whole(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(whole.data(), whole.size(), format, again);
    va_end(again);
    whole.back() = '\n';
    lock_hold hold(log_lock_section);
    write_queued();
    append_to_log(whole.data(), whole.size());
  } catch (...) {
    va_end(again);
    // No memory for the line: what fits goes out, marked as cut.
    std::memcpy(line + sizeof line - 8, "[...]\n", 7);
    lock_hold hold(log_lock_section);
    write_queued();
    append_to_log(line, sizeof line - 1);
  }
}

}  // namespace

void ensure_started() {
  if (started) return;
  InitOnceExecuteOnce(&start_once, start_once_callback, nullptr, nullptr);
}

CRITICAL_SECTION& module_lock() { return module_lock_section; }
CRITICAL_SECTION& log_lock() { return log_lock_section; }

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
  lock_hold hold(log_lock_section);
  // Nothing written yet, or the last append failed: whether the log can be written now is learnt
  // by opening it for an append of nothing.
  write_queued();
  if (!log_tried || !log_trouble.empty()) append_to_log("", 0);
  return log_trouble;
}

void log_line(const char* format, ...) {
  ensure_started();
  va_list args;
  va_start(args, format);
  append_formatted(format, args);
  va_end(args);
}

void log_lines(const char* text, std::size_t length) {
  ensure_started();
  if (length == 0) return;
  lock_hold hold(log_lock_section);
  write_queued();
  append_to_log(text, length);
}

void log_line_later(const char* format, ...) {
  ensure_started();
  char line[2048];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof line - 1 || !writer_ready()) {
    // Longer than any line the engine's callers make, or no writer: written now, as log_line writes.
    if (n >= 0) append_formatted(format, again);
    va_end(again);
    return;
  }
  va_end(again);
  line[n] = '\n';
  const std::size_t length = static_cast<std::size_t>(n) + 1;
  {
    lock_hold hold(queue_lock);
    if (dropped == 0 && queue_capacity - queued_used >= length) {
      std::memcpy(queued + queued_used, line, length);
      queued_used += length;
    } else {
      ++dropped;  // once one is dropped, the rest wait for the count, so it stands where they were
    }
  }
  WakeConditionVariable(&queue_filled);
}

void log_settle() {
  ensure_started();
  lock_hold hold(log_lock_section);
  write_queued();
}

void write_log_at_exit() {
  if (!started) return;
  // A thread the process's end stopped may hold either lock: then what is queued stays unwritten
  // rather than the end waiting forever.
  if (!TryEnterCriticalSection(&log_lock_section)) return;
  if (TryAcquireSRWLockExclusive(&queue_lock)) {
    ReleaseSRWLockExclusive(&queue_lock);
    write_queued();
  }
  LeaveCriticalSection(&log_lock_section);
}

}  // namespace quellix
