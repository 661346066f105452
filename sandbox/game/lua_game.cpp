#include "game/lua_game.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "engine/content.h"

namespace {

std::vector<game_function>& registered() {
  static std::vector<game_function> functions;
  return functions;
}

}  // namespace

game_functions::game_functions(std::initializer_list<game_function> functions) {
  registered().insert(registered().end(), functions.begin(), functions.end());
}

// A game.* function run under the engine's lock, as the engine changes its own structures; a
// Lua error is raised only once the lock is let go.
int under_engine_lock(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  sandbox_engine_lock();
  const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  sandbox_engine_unlock();
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

void open_game_table(lua_State* L) {
  lua_newtable(L);
  for (const game_function& f : registered()) {
    lua_pushcfunction(L, f.function);
    // Waiting for the game thread's ticks must leave the engine to it.
    if (std::strcmp(f.name, "wait_ticks") != 0) lua_pushcclosure(L, under_engine_lock, 1);
    lua_setfield(L, -2, f.name);
  }
  lua_setglobal(L, "game");
}

std::string game_module_dir() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  return dir.substr(0, dir.find_last_of('\\') + 1);
}

std::wstring wide(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}
