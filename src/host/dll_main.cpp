// At load the module pins itself, so the loader never unmaps code that the engine's function
// tables, the simulation's patched call and the build search's thread may still point into; and
// on a build no built-in record knows it begins that search. At the process's end, the log gets
// what is still queued for it.
#include <windows.h>

#include "host/build.h"
#include "host/module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID ending) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&DllMain), &self);
    // Creating a thread under the loader lock is allowed; the thread starts only once the lock
    // is released, after this returns, and nothing here waits for it. It reads the executable's
    // headers, this module's path and the records file: nothing the loader holds.
    quellix::begin_build_search();
  } else if (reason == DLL_PROCESS_DETACH && ending) {
    quellix::write_log_at_exit();
  }
  return TRUE;
}
