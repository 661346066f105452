// RegisterHook and UnregisterHook, and the game's ProcessEvent that runs them: the loader's
// ProcessEvent queue is drained at its start (re-entrantly: a callback that makes the game call
// a function sees it drained again inside), then the hooks of the function run. For a path that
// starts with /Script/ the first callback runs before the function and the second after it; for
// other paths the first runs after and the second never. Callbacks get the object (`self`), then
// the function's parameters, each read with :get() and written with :set(). A hook can only be
// registered on a function the game has in memory.
//
// game.call_function(path, ...) makes the game call the function from its game thread: at once
// from a callback already there, else at its next tick (the main chunk waits for it).
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sandbox/game/lua_game.h"
#include "sandbox/loader/game_thread.h"
#include "sandbox/loader/lua_hosts.h"
#include "sandbox/loader/objects.h"

namespace {

constexpr const char* param_type = "RemoteUnrealParam";

struct function_known {
  const char* path;
  const char* owner_class;  // the class of the object the game calls it on
};

// The functions of the stand-in's game, with the object each is called on.
const function_known functions[] = {
    {"/Script/Engine.Actor:ReceiveTick", "PlayerController"},
    {"/Script/Engine.PlayerController:ClientRestart", "PlayerController"},
    {"/Script/Engine.PlayerController:ServerAcknowledgePossession", "PlayerController"},
    {"/Script/Engine.GameStateBase:ReceivedGameModeClass", "GameStateBase"},
    {"/Game/UI/Frontend/WBP_MainMenu.WBP_MainMenu_C:Construct", "PlayerController"},
    {"/Game/UI/Frontend/WBP_MainMenu.WBP_MainMenu_C:OnCampaignSelected", "PlayerController"},
};

struct hook {
  std::string path;
  loader_callback pre, post;
  lua_Integer pre_id = 0, post_id = 0;
};
std::vector<hook> hooks;
lua_Integer last_id = 0;

const function_known* find_function(const char* path) {
  for (const function_known& f : functions) {
    if (std::strcmp(f.path, path) == 0) return &f;
  }
  return nullptr;
}

// RegisterHook(path, pre [, post]) -> pre_id, post_id
int register_hook(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  if (!lua_isnoneornil(L, 3)) luaL_checktype(L, 3, LUA_TFUNCTION);
  if (!find_function(path)) {
    return luaL_error(L, "Tried to register a hook with Lua function but no UFunction with the name '%s' was found", path);
  }
  hook h;
  h.path = path;
  h.pre = loader_callback_keep(L, 2);
  if (!lua_isnoneornil(L, 3)) h.post = loader_callback_keep(L, 3);
  h.pre_id = ++last_id;
  h.post_id = ++last_id;
  hooks.push_back(h);
  lua_pushinteger(L, h.pre_id);
  lua_pushinteger(L, h.post_id);
  return 2;
}

int unregister_hook(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  const lua_Integer pre = luaL_checkinteger(L, 2);
  const lua_Integer post = luaL_optinteger(L, 3, 0);
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->path == path && it->pre_id == pre && (post == 0 || it->post_id == post)) {
      loader_callback_release(it->pre);
      loader_callback_release(it->post);
      hooks.erase(it);
      break;
    }
  }
  return 0;
}

int param_get(lua_State* L) {
  luaL_checkudata(L, 1, param_type);
  lua_getiuservalue(L, 1, 1);
  return 1;
}

int param_set(lua_State* L) {
  luaL_checkudata(L, 1, param_type);
  lua_settop(L, 2);
  lua_setiuservalue(L, 1, 1);
  return 0;
}

// The values of one call: the object, then the parameters, held in the caller's state.
struct call_values {
  lua_State* from = nullptr;  // where the parameter values are (null: none)
  int first = 0;
  int count = 0;
  const char* owner_class = "";
};

int push_values(lua_State* T, void* context) {
  const auto* values = static_cast<const call_values*>(context);
  lua_newuserdatauv(T, 0, 1);
  objects_push_known(T, values->owner_class);
  lua_setiuservalue(T, -2, 1);
  luaL_setmetatable(T, param_type);
  for (int i = 0; i < values->count; ++i) {
    lua_newuserdatauv(T, 0, 1);
    // Values cross states only as plain data: a text, a number, a boolean.
    const int at = values->first + i;
    switch (lua_type(values->from, at)) {
      case LUA_TNUMBER:
        if (lua_isinteger(values->from, at)) lua_pushinteger(T, lua_tointeger(values->from, at));
        else lua_pushnumber(T, lua_tonumber(values->from, at));
        break;
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(values->from, at, &length);
        lua_pushlstring(T, text, length);
        break;
      }
      case LUA_TBOOLEAN: lua_pushboolean(T, lua_toboolean(values->from, at)); break;
      default: lua_pushnil(T); break;
    }
    lua_setiuservalue(T, -2, 1);
    luaL_setmetatable(T, param_type);
  }
  return 1 + values->count;
}

void run_hooks(const std::string& path, bool before, const call_values& values) {
  const bool script = path.rfind("/Script/", 0) == 0;
  // Copies: a callback may register or unregister hooks.
  std::vector<loader_callback> run;
  for (const hook& h : hooks) {
    if (h.path != path) continue;
    if (script) run.push_back(before ? h.pre : h.post);
    else if (!before) run.push_back(h.pre);
  }
  for (const loader_callback& callback : run) {
    if (callback.ref == LUA_NOREF) continue;
    loader_callback_run(callback, "a hook", nullptr, push_values, const_cast<call_values*>(&values));
  }
}

// Calls asked for from other threads: the path and its parameters as texts, numbers, booleans.
struct asked_call {
  std::string path;
  lua_State* holder = nullptr;  // a thread of the asking state holding the parameters
  int holder_ref = LUA_NOREF;
  lua_State* state = nullptr;  // the asking state's main thread, whose registry holds it
  int count = 0;
  bool done = false;
  bool waited = false;  // the main thread waits for it, and frees it
};

void free_call(asked_call* call) {
  luaL_unref(call->state, LUA_REGISTRYINDEX, call->holder_ref);
  delete call;
}
std::deque<asked_call*> asked;

int call_function(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  if (!find_function(path)) return luaL_error(L, "the game has no function %s", path);
  if (loader_on(loader_thread::game)) {
    game_process_event(path, L, 2);
    return 0;
  }
  auto* call = new asked_call;
  call->path = path;
  call->state = lua_host_of(L)->state;
  call->waited = loader_on(loader_thread::main);
  call->count = lua_gettop(L) - 1;
  call->holder = lua_newthread(L);
  call->holder_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (int i = 2; i < 2 + call->count; ++i) lua_pushvalue(L, i);
  lua_xmove(L, call->holder, call->count);
  asked.push_back(call);
  if (call->waited) {
    loader_main_wait([call] { return call->done; });
    free_call(call);
  }
  return 0;
}

void setup(lua_State* L) {
  luaL_newmetatable(L, param_type);
  const luaL_Reg methods[] = {{"get", param_get}, {"set", param_set}, {nullptr, nullptr}};
  luaL_newlib(L, methods);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

const loader_globals hook_globals{{"RegisterHook", register_hook}, {"UnregisterHook", unregister_hook}};
const loader_setup hook_setup{setup};
const game_functions hook_functions{{"call_function", call_function, true}};

}  // namespace

void game_process_event(const std::string& path, lua_State* L, int first) {
  game_queue_drain_process_event();
  const function_known* f = find_function(path.c_str());
  call_values values;
  values.owner_class = f ? f->owner_class : "";
  if (L && first > 0 && lua_gettop(L) >= first) {
    values.from = L;
    values.first = first;
    values.count = lua_gettop(L) - first + 1;
  }
  run_hooks(path, true, values);
  run_hooks(path, false, values);
}

void game_calls_run() {
  std::deque<asked_call*> now;
  now.swap(asked);
  for (asked_call* call : now) {
    game_process_event(call->path, call->holder, 1);
    call->done = true;
    if (!call->waited) free_call(call);
  }
}

std::string game_calls_left() {
  if (asked.empty()) return "";
  return std::to_string(asked.size()) + " call(s) of game.call_function not yet made";
}
