// game.alloc_fail, game.alloc_bad_frees, game.alloc_mode, game.name_numbers, game.frontend_item,
// game.bad_address, game.bad_memory_intact, game.wrong_object: the engine's faults a script can
// provoke.
#include <charconv>
#include <string>

#include "sandbox/engine/content.h"
#include "sandbox/engine/engine.h"
#include "sandbox/game/lua_game.h"

namespace {

// game.alloc_fail(n): the n-th allocation from now fails (0: none).
int alloc_fail(lua_State* L) {
  sandbox_alloc_fail(static_cast<int>(luaL_checkinteger(L, 1)));
  return 0;
}

// game.alloc_mode([mode]): "quarantine" or "reuse"; returns the mode in use (the new one).
int alloc_mode(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) {
    const char* mode = luaL_checkstring(L, 1);
    if (!sandbox_alloc_mode(mode)) return luaL_error(L, "unknown allocator mode %s (quarantine or reuse)", mode);
  }
  lua_pushstring(L, sandbox_alloc_mode().c_str());
  return 1;
}

// game.wrong_object(kind): the address, in hex, of an object that looks like the levels table or
// the campaign list and is not.
int wrong_object(lua_State* L) {
  const char* kind = luaL_checkstring(L, 1);
  const std::uintptr_t address = sandbox_wrong_object(kind);
  if (!address) return luaL_error(L, "unknown wrong object %s", kind);
  char text[24];
  auto end = std::to_chars(text, text + sizeof text, address, 16).ptr;
  lua_pushlstring(L, text, static_cast<std::size_t>(end - text));
  return 1;
}

int alloc_bad_frees(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(sandbox_alloc_bad_frees()));
  return 1;
}

// game.name_numbers(true|false): names of texts ending in a number carry it in their second half.
int name_numbers(lua_State* L) {
  sandbox_set_name_numbers(lua_toboolean(L, 1) != 0);
  return 0;
}

bool hex16(const char* text, unsigned char out[16]) {
  for (int i = 0; i < 16; ++i) {
    if (std::from_chars(text + 2 * i, text + 2 * i + 2, out[i], 16).ptr != text + 2 * i + 2) return false;
  }
  return text[32] == '\0';
}

// game.frontend_item(key, value): an item under the 16-byte key (32 hex digits), with the
// 16-byte value (default all 0x5A).
int frontend_item(lua_State* L) {
  unsigned char key[16], value[16];
  for (auto& b : value) b = 0x5A;
  if (!hex16(luaL_checkstring(L, 1), key)) return luaL_error(L, "a key is 32 hexadecimal digits");
  if (!lua_isnoneornil(L, 2) && !hex16(luaL_checkstring(L, 2), value)) {
    return luaL_error(L, "a value is 32 hexadecimal digits");
  }
  sandbox_frontend_place_item(key, value);
  return 0;
}

// game.bad_address(kind): the address, in hex, of "zero-page", "unmapped", "read-only" or "short".
int bad_address(lua_State* L) {
  const char* kind = luaL_checkstring(L, 1);
  const std::uintptr_t address = sandbox_bad_address(kind);
  if (!address) return luaL_error(L, "unknown bad address %s", kind);
  char text[24];
  auto end = std::to_chars(text, text + sizeof text, address, 16).ptr;
  lua_pushlstring(L, text, static_cast<std::size_t>(end - text));
  return 1;
}

int bad_memory_intact(lua_State* L) {
  lua_pushboolean(L, sandbox_bad_memory_intact());
  return 1;
}

const game_functions engine_fault_functions{
    {"alloc_fail", alloc_fail},     {"alloc_bad_frees", alloc_bad_frees},     {"name_numbers", name_numbers},
    {"frontend_item", frontend_item}, {"bad_address", bad_address}, {"bad_memory_intact", bad_memory_intact},
    {"alloc_mode", alloc_mode},     {"wrong_object", wrong_object},
};

}  // namespace
