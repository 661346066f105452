/*
 * Builds one Lua state per host and runs mod callbacks in it. Globals and setup functions are
 * collected from registration objects that other files define at static scope, and every new state
 * gets them. Each loader thread gets a Lua thread of its own in that state. Callbacks are kept as
 * registry references and run on the Lua thread of whichever loader thread calls them. The failure
 * flag is shared by every host, and only loader_failed reads it.
 */
#include "sandbox/loader/lua_hosts.h"

#include <cstdio>
#include <cstring>

namespace {

loader_kind kind = loader_kind::current;
// Once set, by a callback that raised or by loader_fail, nothing shown here clears it.
bool failed = false;

// Function-local statics: the registration objects of other files are built during static
// initialization in no fixed order, so each list is made on its first use.
std::vector<loader_global>& globals() {
  static std::vector<loader_global> all;
  return all;
}

std::vector<void (*)(lua_State*)>& setups() {
  static std::vector<void (*)(lua_State*)> all;
  return all;
}

std::vector<lua_host*>& hosts() {
  static std::vector<lua_host*> all;
  return all;
}

}  // namespace

loader_globals::loader_globals(std::initializer_list<loader_global> list) {
  globals().insert(globals().end(), list.begin(), list.end());
}

loader_setup::loader_setup(void (*setup)(lua_State* L)) { setups().push_back(setup); }

void loader_set_kind(loader_kind k) { kind = k; }
loader_kind loader_get_kind() { return kind; }

// The host is never freed here; hosts() keeps it for the rest of the run.
lua_host* lua_host_new(const std::string& name) {
  auto* host = new lua_host;
  host->name = name;
  lua_State* L = luaL_newstate();
  host->state = L;
  // Every thread of the state (coroutines included) starts with this extra space copied.
  *static_cast<lua_host**>(lua_getextraspace(L)) = host;
  luaL_openlibs(L);
  for (const loader_global& g : globals()) {
    // A thread_query global is left out of the state unless the kind is current.
    if (g.thread_query && kind != loader_kind::current) continue;
    lua_pushcfunction(L, g.function);
    lua_setglobal(L, g.name);
  }
  for (auto setup : setups()) setup(L);
  loader_watch(L);
  host->threads[static_cast<int>(loader_thread::main)] = L;
  // Index 0 is the main state itself; indexes 1 to 3 get new Lua threads, each watched so the turn
  // can pass inside it.
  for (int t = 1; t < loader_thread_count; ++t) {
    lua_State* thread = lua_newthread(L);
    // The registry reference keeps the new thread from being collected, because nothing else on
    // the Lua side points to it.
    luaL_ref(L, LUA_REGISTRYINDEX);  // kept for the life of the state
    loader_watch(thread);
    host->threads[t] = thread;
  }
  hosts().push_back(host);
  return host;
}

lua_host* lua_host_of(lua_State* L) { return *static_cast<lua_host**>(lua_getextraspace(L)); }

const std::vector<lua_host*>& lua_hosts() { return hosts(); }

// Off every loader thread, loader_current leaves `thread` at main, so the state's main thread is
// used.
lua_State* lua_host_thread(lua_host* host) {
  loader_thread thread = loader_thread::main;
  loader_current(&thread);
  return host->threads[static_cast<int>(thread)];
}

// The reference lives in the state's registry, which every thread of that state shares, so any
// loader thread can fetch the function later.
loader_callback loader_callback_keep(lua_State* L, int index) {
  loader_callback callback;
  callback.host = lua_host_of(L);
  lua_pushvalue(L, index);
  callback.ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return callback;
}

// Setting ref to LUA_NOREF makes a second release do nothing.
void loader_callback_release(loader_callback& callback) {
  if (callback.host && callback.ref != LUA_NOREF) luaL_unref(callback.host->state, LUA_REGISTRYINDEX, callback.ref);
  callback.ref = LUA_NOREF;
}

// A table raised as an error gives "an error value of type table".
std::string loader_error_text(lua_State* L, int index) {
  const int type = lua_type(L, index);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
  }
  return std::string("an error value of type ") + lua_typename(L, type);
}

// Runs on the caller's loader thread and keeps one result. The stack goes back to `base` both
// after a raise and after a normal return. returned_true holds only for a boolean true, so a
// return of 1 gives false.
bool loader_callback_run(const loader_callback& callback, const char* what, bool* returned_true,
                         int (*push)(lua_State*, void*), void* context) {
  if (returned_true) *returned_true = false;
  lua_State* T = lua_host_thread(callback.host);
  const int base = lua_gettop(T);
  lua_rawgeti(T, LUA_REGISTRYINDEX, callback.ref);
  const int arguments = push ? push(T, context) : 0;
  if (lua_pcall(T, arguments, 1, 0) != LUA_OK) {
    std::fprintf(stderr, "game: %s raised: %s\n", what, loader_error_text(T, -1).c_str());
    lua_settop(T, base);
    failed = true;
    return false;
  }
  if (returned_true) *returned_true = lua_isboolean(T, -1) && lua_toboolean(T, -1);
  lua_settop(T, base);
  return true;
}

bool loader_failed() { return failed; }
void loader_fail() { failed = true; }
