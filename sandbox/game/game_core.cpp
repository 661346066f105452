// game.build, game.module_dir, game.paks_dir, game.log, game.alloc_live
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "game/lua_game.h"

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

int log_text(lua_State* L) {
  std::ifstream file(game_module_dir() + "map_registry.log");  // text mode: lines end in LF
  std::ostringstream text;
  if (file) text << file.rdbuf();
  lua_pushstring(L, text.str().c_str());
  return 1;
}

int alloc_live(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(sandbox_alloc_live()));
  return 1;
}

const game_functions core{
    {"build", build}, {"module_dir", module_dir}, {"paks_dir", paks_dir}, {"log", log_text}, {"alloc_live", alloc_live}};

}  // namespace
