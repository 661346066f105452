/*
 * Starts the module once, from whichever thread makes the first export call: it creates the module
 * and log locks and fills two fixed 260-byte buffers, one with the log file's path and one with
 * the game's pak folder. Those buffers are written only inside that one start, so later readers
 * use them without a lock. Each log write opens, appends and closes the file under the log lock.
 * Request and reply paths are built from the log path's folder.
 */
#include "bridge/module.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bridge/text.h"

namespace {

CRITICAL_SECTION module_lock;
CRITICAL_SECTION log_lock;  // only around an append to the log file
INIT_ONCE start_once = INIT_ONCE_STATIC_INIT;
// Set last in the start callback, so a thread that reads 1 here finds both locks and both paths
// ready and can skip InitOnceExecuteOnce.
volatile LONG started = 0;
char log_path_text[MAX_PATH];
char paks_dir_text[MAX_PATH];

// A path cut by GetModuleFileNameA is used as it comes back: its folder part may still be whole.
bool module_file_name(HMODULE module, char* out) {
  DWORD n = GetModuleFileNameA(module, out, MAX_PATH);
  // Terminates the buffer itself, so a cut path still ends within its 260 bytes.
  out[MAX_PATH - 1] = '\0';
  return n != 0;
}

void compute_log_path() {
  HMODULE self = nullptr;
  char path[MAX_PATH];
  // Looking up the module that holds this function gives this DLL rather than the executable, and
  // the unchanged reference count leaves nothing to release; on failure the log path stays empty
  // and logging is off.
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(&compute_log_path), &self) &&
      module_file_name(self, path)) {
    log_path_from_module_path(path, log_path_text, sizeof log_path_text);
  }
}

void compute_paks_dir() {
  char path[MAX_PATH];
  // A null module gives the executable's own path.
  if (module_file_name(nullptr, path)) paks_dir_from_exe_path(path, paks_dir_text, sizeof paks_dir_text);
}

BOOL CALLBACK start_once_callback(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&module_lock);
  InitializeCriticalSection(&log_lock);
  compute_log_path();
  compute_paks_dir();
  InterlockedExchange(&started, 1);
  return TRUE;
}

}  // namespace

void ensure_started() {
  if (started) return;
  InitOnceExecuteOnce(&start_once, start_once_callback, nullptr, nullptr);
}

void module_lock_enter() { EnterCriticalSection(&module_lock); }
void module_lock_leave() { LeaveCriticalSection(&module_lock); }

const char* log_path() { return log_path_text; }
const char* paks_dir() { return paks_dir_text; }

bool module_file_path(const char* name, char* out, std::size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  // The request and reply files share the log's folder, so no log path means no file path either;
  // `out` was emptied first, so every failure leaves it empty.
  if (!log_path_text[0] || !append_bounded(out, size, log_path_text)) return false;
  cut_at_last_backslash(out, true);
  if (!append_bounded(out, size, name)) {
    out[0] = '\0';
    return false;
  }
  return true;
}

namespace {

struct log_lock_guard {
  log_lock_guard() { EnterCriticalSection(&log_lock); }
  ~log_lock_guard() { LeaveCriticalSection(&log_lock); }
  log_lock_guard(const log_lock_guard&) = delete;
  log_lock_guard& operator=(const log_lock_guard&) = delete;
};

}  // namespace

void log_line(const char* format, ...) {
  ensure_started();
  if (!log_path_text[0]) return;
  log_lock_guard hold;
  // Opening and closing per line keeps no handle between calls, and the lock keeps two threads'
  // lines from interleaving.
  FILE* file = std::fopen(log_path_text, "a");
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

void log_lines(const char* text, std::size_t length) {
  ensure_started();
  if (!log_path_text[0] || length == 0) return;
  log_lock_guard hold;
  FILE* file = std::fopen(log_path_text, "a");
  if (!file) return;
  std::fwrite(text, 1, length, file);
  std::fclose(file);
}
