// The host's Lua wrapper class as the module sees it: member functions exported under their
// Microsoft-decorated names, with `this` first, a returned class written through a hidden
// pointer that follows `this`, and a bool in the low byte of the result.
#include <cstddef>
#include <cstdint>
#include <new>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// Our layout inside the 384 bytes the caller provides: only the state.
struct wrapper {
  lua_State* state;
};

struct string_view_record {
  const char* data;
  std::size_t size;
};

struct table_record {
  lua_State* state;
};

lua_State* state_of(const void* self) { return static_cast<const wrapper*>(self)->state; }

}  // namespace

extern "C" {

void* host_lua_construct(void* self, lua_State* state) {
  static_cast<wrapper*>(self)->state = state;
  return self;
}

void host_lua_destruct(void* self) { static_cast<wrapper*>(self)->state = nullptr; }

int host_lua_get_stack_size(const void* self) { return lua_gettop(state_of(self)); }

bool host_lua_is_nil(const void* self, int index) { return lua_isnil(state_of(self), index); }
bool host_lua_is_bool(const void* self, int index) { return lua_isboolean(state_of(self), index); }
bool host_lua_is_number(const void* self, int index) { return lua_type(state_of(self), index) == LUA_TNUMBER; }
bool host_lua_is_integer(const void* self, int index) { return lua_isinteger(state_of(self), index); }
bool host_lua_is_string(const void* self, int index) { return lua_type(state_of(self), index) == LUA_TSTRING; }
bool host_lua_is_table(const void* self, int index) { return lua_istable(state_of(self), index); }

// The get_ functions take the value off the stack, as the host's wrapper does.
std::int64_t host_lua_get_integer(const void* self, int index) {
  lua_State* L = state_of(self);
  std::int64_t value = lua_tointeger(L, index);
  lua_remove(L, index);
  return value;
}

double host_lua_get_number(const void* self, int index) {
  lua_State* L = state_of(self);
  double value = lua_tonumber(L, index);
  lua_remove(L, index);
  return value;
}

bool host_lua_get_bool(const void* self, int index) {
  lua_State* L = state_of(self);
  bool value = lua_toboolean(L, index);
  lua_remove(L, index);
  return value;
}

// The view stays valid while the string is referenced: it is parked in the registry until the
// next get_string, so removing it from the stack cannot let the collector take it.
string_view_record* host_lua_get_string(const void* self, string_view_record* out, int index) {
  lua_State* L = state_of(self);
  std::size_t size = 0;
  const char* data = lua_tolstring(L, index, &size);
  lua_pushvalue(L, index);
  lua_setfield(L, LUA_REGISTRYINDEX, "sandbox.last_string");
  lua_remove(L, index);
  out->data = data;
  out->size = size;
  return out;
}

void host_lua_discard_value(const void* self, int index) { lua_remove(state_of(self), index); }

void host_lua_set_integer(const void* self, std::int64_t value) { lua_pushinteger(state_of(self), value); }
void host_lua_set_number(const void* self, double value) { lua_pushnumber(state_of(self), value); }
void host_lua_set_bool(const void* self, bool value) { lua_pushboolean(state_of(self), value); }
void host_lua_set_string(const void* self, const char* data, std::uint64_t size) {
  lua_pushlstring(state_of(self), data, size);
}
void host_lua_set_nil(const void* self) { lua_pushnil(state_of(self)); }

table_record* host_lua_prepare_new_table(const void* self, table_record* out, int array_size, int hash_size) {
  lua_State* L = state_of(self);
  lua_createtable(L, array_size, hash_size);
  out->state = L;
  return out;
}

// Sets table[key] = value for the key and value pushed after the table.
void host_lua_table_fuse_pair(table_record* self) { lua_rawset(self->state, -3); }

}  // extern "C"
