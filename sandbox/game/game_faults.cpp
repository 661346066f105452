// game.crash: a real fault inside game.exe, for the tests that a crash ends a run as a crash.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sandbox/game/lua_game.h"

namespace {

// A write to an address the compiler cannot see is null, so it stays a store that faults
// instead of becoming a trap instruction.
volatile std::uintptr_t unmapped_address = 0x10;

DWORD WINAPI fault(void*) {
  *reinterpret_cast<volatile int*>(unmapped_address) = 1;
  return 0;
}

// game.crash(): an access violation on the script's thread; game.crash("thread"): on a new one;
// game.crash("abort"): the C runtime's abort(), where an uncaught C++ exception or a Lua panic
// ends.
int crash(lua_State* L) {
  const char* where = luaL_optstring(L, 1, "script");
  if (std::strcmp(where, "script") == 0) {
    fault(nullptr);
  } else if (std::strcmp(where, "abort") == 0) {
    std::abort();
  } else if (std::strcmp(where, "thread") == 0) {
    HANDLE thread = CreateThread(nullptr, 0, fault, nullptr, 0, nullptr);
    if (!thread) return luaL_error(L, "cannot start a thread (error %d)", static_cast<int>(GetLastError()));
    DWORD waited = WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    if (waited != WAIT_OBJECT_0) return luaL_error(L, "the faulting thread did not end the game");
  } else {
    return luaL_error(L, "unknown crash place %s (script, thread or abort)", where);
  }
  return luaL_error(L, "the fault did not end the game");
}

const game_functions faults{{"crash", crash}};

}  // namespace
