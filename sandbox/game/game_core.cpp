// game.build, game.module_dir, game.paks_dir, game.log, game.files, game.make_folder, game.code_page, game.alloc_live
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sandbox/engine/engine.h"
#include "sandbox/game/lua_game.h"

namespace {

int build(lua_State* L) {
  lua_pushstring(L, game_build_name(sandbox_build()));
  return 1;
}

int module_dir(lua_State* L) {
  lua_pushstring(L, game_module_dir().c_str());
  return 1;
}

// The game's layout: ROOT\Meteorite\Binaries\Win64\game.exe and ROOT\Meteorite\Content\Paks\.
int paks_dir(lua_State* L) {
  std::string dir = game_module_dir();  // ...\Meteorite\Binaries\Win64\ .
  for (int i = 0; i < 3; ++i) dir = dir.substr(0, dir.find_last_of('\\', dir.size() - 2) + 1);
  dir += "Meteorite\\Content\\Paks\\";
  lua_pushstring(L, dir.c_str());
  return 1;
}

// Lines end in LF, as a text-mode read gives them.
int log_text(lua_State* L) {
  std::string text;
  if (!read_whole_file(game_module_dir() + "map_registry.log", text)) text.clear();
  std::string lines;
  for (char c : text) {
    if (c != '\r') lines += c;
  }
  lua_pushlstring(L, lines.data(), lines.size());
  return 1;
}

// The names in a folder (UTF-8, sorted as bytes, without "." and ".."); nil when it is no folder.
int files(lua_State* L) {
  std::string folder = luaL_checkstring(L, 1);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(platform_path(folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    lua_pushnil(L);
    return 1;
  }
  std::vector<std::string> names;
  do {
    std::string name = narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    lua_pushstring(L, names[i].c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// Creates the folder and every folder along it; true when it exists afterwards.
int make_folder(lua_State* L) {
  std::string path = luaL_checkstring(L, 1);
  if (path.empty() || path.back() != '\\') path += '\\';
  for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryW(platform_path(path.substr(0, at)).c_str(), nullptr);
  }
  DWORD attributes = GetFileAttributesW(platform_path(path.substr(0, path.size() - 1)).c_str());
  lua_pushboolean(L, attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  return 1;
}

// The process's 8-bit code page (./run sandbox --codepage sets it).
int code_page(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(GetACP()));
  return 1;
}

int alloc_live(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(sandbox_alloc_live()));
  return 1;
}

const game_functions core{
    {"build", build}, {"module_dir", module_dir}, {"paks_dir", paks_dir}, {"log", log_text}, {"alloc_live", alloc_live},
    {"files", files}, {"make_folder", make_folder},
    {"code_page", code_page}};

}  // namespace
