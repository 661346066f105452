// Mods found as the loader finds them, in the game's Mods folder beside the executable: those
// Mods\mods.txt lists as "Name : 1", in its order, then every other folder holding an
// enabled.txt, by name. Each mod's Scripts\main.lua runs on the loader's main thread in a Lua
// state of its own, named by its full path as the game has it (debug.getinfo and error messages
// show it), with the mod's Scripts folder and Mods\shared on package.path. Relative paths stay
// relative to the game's working folder, the executable's.
//
// A mod that fails to load or raises is printed, "game: MESSAGE", and fails the run. Paths in
// the message name the mod's files where the user keeps them (./run sandbox --mod DIR passes DIR
// as QUELLIX_MOD_SOURCE), since the game folder's copy is gone when the run ends.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sandbox/game/lua_game.h"
#include "sandbox/loader/loader_run.h"
#include "sandbox/loader/lua_hosts.h"

namespace {

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool exists(const std::string& path) {
  return GetFileAttributesW(platform_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> folders_in(const std::string& dir) {
  std::vector<std::string> out;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(platform_path(dir + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") out.push_back(narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(out.begin(), out.end());
  return out;
}

// The enabled mods, in the order the loader starts them.
std::vector<std::string> enabled_mods(const std::string& mods) {
  std::vector<std::string> order;
  auto add = [&order](const std::string& name) {
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  };
  std::string list;
  std::vector<std::string> listed;
  if (read_whole_file(mods + "mods.txt", list)) {
    std::size_t at = 0;
    while (at < list.size()) {
      std::size_t end = list.find('\n', at);
      if (end == std::string::npos) end = list.size();
      const std::string line = trimmed(list.substr(at, end - at));
      at = end + 1;
      const std::size_t colon = line.rfind(':');
      if (line.empty() || line.rfind(";", 0) == 0 || colon == std::string::npos) continue;
      const std::string name = trimmed(line.substr(0, colon));
      listed.push_back(name);
      if (trimmed(line.substr(colon + 1)) == "1" || exists(mods + name + "\\enabled.txt")) add(name);
    }
  }
  for (const std::string& name : folders_in(mods)) {
    if (exists(mods + name + "\\enabled.txt")) add(name);
  }
  return order;
}

// The message with the game folder's path of the mod's file put back as the user's, whole even
// where Lua cut the chunk name to its last characters behind "...".
std::string as_user_sees(std::string message, const std::string& game_path, const std::string& name) {
  const char* source = std::getenv("QUELLIX_MOD_SOURCE");
  if (!source || !*source) return message;
  std::string user = source;
  while (!user.empty() && (user.back() == '/' || user.back() == '\\')) user.pop_back();
  user += "/Mods/" + name + "/Scripts/main.lua";
  for (const std::string& shown : {game_path, std::string("...") + game_path.substr(game_path.size() > 56 ? game_path.size() - 56 : 0)}) {
    const std::size_t at = message.find(shown);
    if (at != std::string::npos) return message.replace(at, shown.size(), user);
  }
  return message;
}

bool run_mod(const std::string& mods, const std::string& name) {
  const std::string scripts = mods + name + "\\Scripts\\";
  const std::string main = scripts + "main.lua";
  std::string text;
  if (!read_whole_file(main, text)) {
    std::printf("game: the mod %s has no Scripts\\main.lua; not started\n", name.c_str());
    return true;
  }
  lua_host* host = lua_host_new(name);
  lua_State* L = host->state;
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  const std::string path = scripts + "?.lua;" + mods + "shared\\?.lua;" + mods + "shared\\?\\init.lua;" + lua_tostring(L, -1);
  lua_pop(L, 1);
  lua_pushstring(L, path.c_str());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
  const std::string chunk_name = "@" + main;
  if (luaL_loadbufferx(L, text.data(), text.size(), chunk_name.c_str(), "t") != LUA_OK ||
      lua_pcall(L, 0, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "game: %s\n", as_user_sees(loader_error_text(L, -1), main, name).c_str());
    lua_pop(L, 1);
    return false;
  }
  return true;
}

}  // namespace

bool loader_run_mods() {
  const std::string mods = game_module_dir() + "Mods\\";
  bool all = true;
  for (const std::string& name : enabled_mods(mods)) all = run_mod(mods, name) && all;
  return all;
}
