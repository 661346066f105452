// game.age_file: a file's last-write time set back, as the files of a game installed some time
// ago have it; benchmarks use it to make containers changed (and settled) without rewriting them.
#include <windows.h>

#include "sandbox/game/lua_game.h"

namespace {

int age_file(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_Integer seconds = luaL_checkinteger(L, 2);
  if (seconds < 0) return luaL_error(L, "age_file: %d seconds is not an age", int(seconds));
  HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open %s (error %d)", path, int(GetLastError()));
    return 2;
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= ULONGLONG(seconds) * 10000000;
  FILETIME then{t.LowPart, t.HighPart};
  BOOL set = SetFileTime(file, nullptr, nullptr, &then);
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!set) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot set the time of %s (error %d)", path, int(error));
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

const game_functions bench{{"age_file", age_file}};

}  // namespace
