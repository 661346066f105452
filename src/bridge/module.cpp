#include "bridge/module.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bridge/text.h"

namespace {

CRITICAL_SECTION module_lock;
INIT_ONCE start_once = INIT_ONCE_STATIC_INIT;
volatile LONG started = 0;
char log_path_text[MAX_PATH];
char paks_dir_text[MAX_PATH];

void compute_log_path() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&compute_log_path), &self)) {
    return;
  }
  DWORD n = GetModuleFileNameA(self, log_path_text, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {  // failed or cut: no trustworthy directory
    log_path_text[0] = '\0';
    return;
  }
  cut_at_last_backslash(log_path_text, true);
  if (!append_bounded(log_path_text, MAX_PATH, "map_registry.log")) log_path_text[0] = '\0';
}

void compute_paks_dir() {
  DWORD n = GetModuleFileNameA(nullptr, paks_dir_text, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    paks_dir_text[0] = '\0';
    return;
  }
  for (int i = 0; i < 3; ++i) cut_at_last_backslash(paks_dir_text, false);
  if (!append_bounded(paks_dir_text, MAX_PATH, "\\Content\\Paks\\")) paks_dir_text[0] = '\0';
}

BOOL CALLBACK start_once_callback(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&module_lock);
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
  if (!log_path_text[0] || !append_bounded(out, size, log_path_text)) return false;
  cut_at_last_backslash(out, true);
  if (!append_bounded(out, size, name)) {
    out[0] = '\0';
    return false;
  }
  return true;
}

void log_line(const char* format, ...) {
  ensure_started();
  module_lock_guard hold;
  if (!log_path_text[0]) return;
  FILE* file = std::fopen(log_path_text, "a");
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}
