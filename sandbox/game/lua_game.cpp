/*
 * Collects the game.* functions that each file registers through a static game_functions object,
 * and builds the script's global `game` table from them. Every function not marked as waiting is
 * wrapped in a closure that runs it under the engine's lock. The file also holds Windows helpers:
 * the executable's folder, UTF-8/UTF-16 conversion, long paths and whole-file reads.
 */
#include "sandbox/game/lua_game.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "sandbox/engine/content.h"
#include "sandbox/loader/loader_run.h"

namespace {

// A function-local static exists before any other file's static game_functions constructor adds to
// it, whatever order the files initialize in.
std::vector<game_function>& registered() {
  static std::vector<game_function> functions;
  return functions;
}

}  // namespace

game_functions::game_functions(std::initializer_list<game_function> functions) {
  registered().insert(registered().end(), functions.begin(), functions.end());
}

// A game.* function run under the engine's lock, as the engine changes its own structures; a
// Lua error is raised only once the lock is let go. What it changes off the game thread is the
// stand-in's own doing, not a thread fault.
int under_engine_lock(lua_State* L) {
  // The wrapped function, upvalue 1, goes below the arguments so lua_pcall passes them all to it;
  // catching the error lets the lock be released before lua_error raises it again.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  sandbox_engine_lock();
  const bool watch = !loader_on(loader_thread::game);
  const std::uint64_t before = watch ? sandbox_watched_state() : 0;
  const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  if (watch && sandbox_watched_state() != before) game_harness_changed();
  sandbox_engine_unlock();
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

void open_game_table(lua_State* L) {
  lua_newtable(L);
  for (const game_function& f : registered()) {
    lua_pushcfunction(L, f.function);
    // Waiting for the game thread must leave the engine to it.
    if (!f.waits) lua_pushcclosure(L, under_engine_lock, 1);
    lua_setfield(L, -2, f.name);
  }
  lua_setglobal(L, "game");
}

std::string game_module_dir() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
  return narrow(path.substr(0, path.find_last_of(L'\\') + 1));
}

std::wstring platform_path(const std::string& path) {
  std::wstring w = wide(path.c_str());
  if (w.size() >= 248 && w.size() > 2 && w[1] == L':') {
    for (wchar_t& c : w) {
      if (c == L'/') c = L'\\';
    }
    w = L"\\\\?\\" + w;
  }
  return w;
}

bool read_whole_file(const std::string& path, std::string& out) {
  HANDLE file = CreateFileW(platform_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  out.clear();
  char block[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, block, sizeof block, &got, nullptr) != 0) && got > 0) out.append(block, got);
  CloseHandle(file);
  return ok;
}

std::wstring wide(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  // n counts the terminating null, so the string holds n-1 characters; a failed conversion gives 0
  // and an empty string.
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
