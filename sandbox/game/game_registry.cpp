// game.lookup, game.ship, game.asset_registry
#include <windows.h>

#include <string>

#include "engine/registry.h"
#include "game/lua_game.h"

namespace {

int lookup(lua_State* L) {
  std::wstring package = sandbox_lookup_package(wide(luaL_checkstring(L, 1)));
  if (package.empty()) lua_pushnil(L);
  else lua_pushstring(L, narrow(package).c_str());
  return 1;
}

int ship(lua_State* L) {
  sandbox_ship_package(wide(luaL_checkstring(L, 1)), wide(luaL_checkstring(L, 2)));
  return 0;
}

int asset_registry(lua_State* L) {
  const char* mode = luaL_optstring(L, 1, "up");
  if (!sandbox_set_asset_registry_mode(mode)) return luaL_error(L, "unknown asset registry mode %s", mode);
  return 0;
}

const game_functions registry_functions{{"lookup", lookup}, {"ship", ship}, {"asset_registry", asset_registry}};

}  // namespace
