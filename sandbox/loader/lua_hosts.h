// The Lua states the loader runs: one for each mod (and one for the test script), each entered
// by every loader thread through a Lua thread of its own, with the loader's globals in it.
#pragma once

#include <string>
#include <vector>

#include "sandbox/loader/loader_threads.h"
#include "lua.hpp"

struct lua_host {
  lua_State* state = nullptr;  // its main thread: the loader's main thread runs the main chunk there
  std::string name;            // the mod's name, or "script"
  lua_State* threads[loader_thread_count] = {};
};

// Which loader the stand-in plays: a current one, which answers where a script runs
// (IsInGameThread, GetCurrentThreadId, GetGameThreadId, ...), or an older one without them.
enum class loader_kind { current, old };
void loader_set_kind(loader_kind kind);
loader_kind loader_get_kind();

// A new state with the standard libraries and the loader's globals, watched for switches.
lua_host* lua_host_new(const std::string& name);
lua_host* lua_host_of(lua_State* L);
const std::vector<lua_host*>& lua_hosts();

// The Lua thread through which the calling loader thread enters the host.
lua_State* lua_host_thread(lua_host* host);

// A function kept for a later call on some loader thread.
struct loader_callback {
  lua_host* host = nullptr;
  int ref = LUA_NOREF;
};
loader_callback loader_callback_keep(lua_State* L, int index);
void loader_callback_release(loader_callback& callback);

// Calls the callback on the calling loader thread with the values `push` puts on the stack.
// Returns whether it ran without error; `returned_true` (when given) tells whether its first
// result is true. An error is printed ("game: WHAT raised: MESSAGE") and fails the run.
bool loader_callback_run(const loader_callback& callback, const char* what, bool* returned_true = nullptr,
                         int (*push)(lua_State*, void*) = nullptr, void* context = nullptr);

// An error value as text, whatever it is: a table whose __tostring fails is named by its type.
std::string loader_error_text(lua_State* L, int index);

// Whether any callback or chunk raised an error.
bool loader_failed();
void loader_fail();

// The loader's globals, each registered by the file of its concern: `thread_query` ones exist
// only in a current loader.
struct loader_global {
  const char* name;
  lua_CFunction function;
  bool thread_query = false;
};
struct loader_globals {
  loader_globals(std::initializer_list<loader_global> globals);
};
// Tables and values a file sets in each new state (Key, ModifierKey, EGameThreadMethod, ...).
struct loader_setup {
  explicit loader_setup(void (*setup)(lua_State* L));
};
