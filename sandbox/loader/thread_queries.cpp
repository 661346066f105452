// Where a script runs, as a current loader answers it: IsInGameThread(), IsInAsyncThread(),
// IsInMainModThread(), GetCurrentThreadId(), GetGameThreadId(), GetAsyncThreadId(),
// GetMainModThreadId(). Thread ids are integers here, equal for the same thread. An older
// loader (./run sandbox --loader old) has none of them.
#include <windows.h>

#include "sandbox/loader/lua_hosts.h"

namespace {

int is_in(lua_State* L, loader_thread thread) {
  lua_pushboolean(L, loader_on(thread));
  return 1;
}

int is_in_game_thread(lua_State* L) { return is_in(L, loader_thread::game); }
int is_in_async_thread(lua_State* L) { return is_in(L, loader_thread::async); }
int is_in_main_mod_thread(lua_State* L) { return is_in(L, loader_thread::main); }

int push_id(lua_State* L, unsigned long id) {
  lua_pushinteger(L, static_cast<lua_Integer>(id));
  return 1;
}

int current_thread_id(lua_State* L) { return push_id(L, GetCurrentThreadId()); }
int game_thread_id(lua_State* L) { return push_id(L, loader_thread_id(loader_thread::game)); }
int async_thread_id(lua_State* L) { return push_id(L, loader_thread_id(loader_thread::async)); }
int main_mod_thread_id(lua_State* L) { return push_id(L, loader_thread_id(loader_thread::main)); }

const loader_globals queries{
    {"IsInGameThread", is_in_game_thread, true},   {"IsInAsyncThread", is_in_async_thread, true},
    {"IsInMainModThread", is_in_main_mod_thread, true}, {"GetCurrentThreadId", current_thread_id, true},
    {"GetGameThreadId", game_thread_id, true},     {"GetAsyncThreadId", async_thread_id, true},
    {"GetMainModThreadId", main_mod_thread_id, true},
};

}  // namespace
