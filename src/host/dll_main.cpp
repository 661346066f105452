// At load the module only pins itself, so the loader never unmaps code that the engine's
// function tables and the simulation's patched call may still point into. At the process's end,
// the log gets what is still queued for it.
#include <windows.h>

#include "host/module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID ending) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&DllMain), &self);
  } else if (reason == DLL_PROCESS_DETACH && ending) {
    quellix::write_log_at_exit();
  }
  return TRUE;
}
