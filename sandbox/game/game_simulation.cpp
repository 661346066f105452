// game.sim_load, sim_unload, sim_loaded, sim_bytes, sim_write, sim_texts, pick, classic_id,
// set_classic_answer, variant_name, setenv: the script's hands on the simulation stand-in.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "game/lua_game.h"
#include "simulation/simulation.h"

namespace {

std::uintptr_t sim_base(lua_State* L) {
  auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(sim_layout::file_name));
  if (!base) luaL_error(L, "the simulation is not loaded");
  return base;
}

template <typename Fn>
Fn sim_export(lua_State* L, const char* name) {
  auto address = GetProcAddress(reinterpret_cast<HMODULE>(sim_base(L)), name);
  if (!address) luaL_error(L, "the simulation has no export %s", name);
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

std::uint32_t checked_range(lua_State* L, int offset_arg, lua_Integer count) {
  lua_Integer offset = luaL_checkinteger(L, offset_arg);
  if (offset < 0 || count < 0 || offset + count > sim_layout::image_end) luaL_error(L, "range outside the simulation image");
  return static_cast<std::uint32_t>(offset);
}

// Writes as a debugger would: whatever the page's protection, restored afterwards.
void write_image(lua_State* L, std::uint32_t offset, const void* bytes, std::size_t length) {
  void* at = reinterpret_cast<void*>(sim_base(L) + offset);
  DWORD old = 0;
  if (!VirtualProtect(at, length, PAGE_EXECUTE_READWRITE, &old)) luaL_error(L, "VirtualProtect failed");
  std::memcpy(at, bytes, length);
  VirtualProtect(at, length, old, &old);
  FlushInstructionCache(GetCurrentProcess(), at, length);
}

int sim_load(lua_State* L) {
  lua_pushboolean(L, LoadLibraryA(sim_layout::file_name) != nullptr);
  return 1;
}

int sim_unload(lua_State* L) {
  while (HMODULE module = GetModuleHandleA(sim_layout::file_name)) {
    if (!FreeLibrary(module)) break;
  }
  lua_pushboolean(L, GetModuleHandleA(sim_layout::file_name) == nullptr);
  return 1;
}

int sim_loaded(lua_State* L) {
  lua_pushboolean(L, GetModuleHandleA(sim_layout::file_name) != nullptr);
  return 1;
}

int sim_bytes(lua_State* L) {
  lua_Integer count = luaL_checkinteger(L, 2);
  std::uint32_t offset = checked_range(L, 1, count);
  auto at = reinterpret_cast<const unsigned char*>(sim_base(L) + offset);
  std::string hex;
  for (lua_Integer i = 0; i < count; ++i) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[at[i] >> 4];
    hex += digits[at[i] & 15];
  }
  lua_pushstring(L, hex.c_str());
  return 1;
}

int hex_digit(lua_State* L, char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return luaL_error(L, "not a hexadecimal digit: %c", c);
}

int sim_write(lua_State* L) {
  std::size_t length = 0;
  const char* hex = luaL_checklstring(L, 2, &length);
  if (length % 2) return luaL_error(L, "odd number of hexadecimal digits");
  std::string bytes;
  for (std::size_t i = 0; i < length; i += 2) bytes += static_cast<char>(hex_digit(L, hex[i]) * 16 + hex_digit(L, hex[i + 1]));
  std::uint32_t offset = checked_range(L, 1, static_cast<lua_Integer>(bytes.size()));
  write_image(L, offset, bytes.data(), bytes.size());
  return 0;
}

// Each text fills its 256-byte field: the text's bytes, then zeros. A text of 256 bytes or more
// leaves no terminator, as a damaged field would.
int sim_texts(lua_State* L) {
  const std::uint32_t fields[] = {sim_layout::data_root, sim_layout::reload_folder};
  for (int i = 0; i < 2; ++i) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, i + 1, &length);
    char field[sim_layout::text_size] = {};
    std::memcpy(field, text, length < sizeof field ? length : sizeof field);
    write_image(L, fields[i], field, sizeof field);
  }
  return 0;
}

int pick(lua_State* L) {
  auto definition = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
  unsigned char request[32] = {};
  request[25] = static_cast<unsigned char>(luaL_optinteger(L, 2, 0));
  auto caller = reinterpret_cast<sim_armor_caller_fn>(sim_base(L) + sim_layout::armor_caller);
  lua_pushinteger(L, caller(request, definition));
  return 1;
}

int classic_id(lua_State* L) {
  lua_pushinteger(L, sim_export<sim_classic_id_fn>(L, "sim_classic_id")());
  return 1;
}

int set_classic_answer(lua_State* L) {
  sim_export<sim_set_classic_answer_fn>(L, "sim_set_classic_answer")(static_cast<std::uint32_t>(luaL_checkinteger(L, 1)));
  return 0;
}

int variant_name(lua_State* L) {
  auto field = reinterpret_cast<const char*>(sim_base(L) + sim_layout::variant_name);
  lua_pushlstring(L, field, strnlen(field, 8));
  return 1;
}

int set_env(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const char* value = luaL_optstring(L, 2, nullptr);
  lua_pushboolean(L, SetEnvironmentVariableA(name, value) != 0);
  return 1;
}

const game_functions simulation{
    {"sim_load", sim_load},     {"sim_unload", sim_unload},
    {"sim_loaded", sim_loaded}, {"sim_bytes", sim_bytes},
    {"sim_write", sim_write},   {"sim_texts", sim_texts},
    {"pick", pick},             {"classic_id", classic_id},
    {"set_classic_answer", set_classic_answer}, {"variant_name", variant_name},
    {"setenv", set_env},
};

}  // namespace
