// game.lookup, game.ship, game.asset_registry; game.lookups_start, game.lookups_stop (engine
// threads resolving names while the script runs); game.at_once (one export called from several
// threads at the same moment); game.now
#include <windows.h>

#include <atomic>
#include <cwctype>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sandbox/engine/registry.h"
#include "sandbox/game/lua_game.h"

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

// Engine names compare ignoring case, so an answer spelled otherwise is still the right one.
bool same_name(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// Threads that look names up through the registry's table of functions, as engine threads
// loading maps do, for as long as the script lets them.
struct lookup_threads {
  std::vector<std::pair<std::wstring, std::wstring>> expected;  // short name, package path
  std::atomic<bool> stop{false};
  std::atomic<long long> lookups{0}, misses{0}, wrong{0};
  std::vector<std::thread> threads;

  // A script that ends without stopping them: the threads end before the process does.
  ~lookup_threads() {
    stop = true;
    for (std::thread& t : threads) {
      if (t.joinable()) t.join();
    }
  }

  void run(std::size_t first) {
    long long done = 0, missed = 0, bad = 0;
    for (std::size_t i = first; !stop.load(std::memory_order_relaxed); ++i) {
      const auto& [name, path] = expected[i % expected.size()];
      std::wstring answer = sandbox_lookup_package(name);
      ++done;
      if (answer.empty()) ++missed;
      else if (!same_name(answer, path)) ++bad;
    }
    lookups += done;
    misses += missed;
    wrong += bad;
  }
};

std::unique_ptr<lookup_threads> running;

// A script that ends without game.lookups_stop(): its threads are joined when its Lua state
// closes, while the process can still join them (at exit the runtime cannot, and aborts).
int stop_lookups_at_close(lua_State*) {
  running.reset();
  return 0;
}

void stop_lookups_with_state(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, "game.lookups") != LUA_TNIL) {
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  lua_newuserdatauv(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, stop_lookups_at_close);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, "game.lookups");
}

int lookups_start(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_Integer count = luaL_checkinteger(L, 2);
  if (running) return luaL_error(L, "lookups are already running; call game.lookups_stop() first");
  if (count < 1 || count > 64) return luaL_error(L, "lookup threads: %d is not between 1 and 64", int(count));
  auto work = std::make_unique<lookup_threads>();
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TSTRING) {
      return luaL_error(L, "expected lookups: each key and value must be a string (short name -> package path)");
    }
    work->expected.emplace_back(wide(lua_tostring(L, -2)), wide(lua_tostring(L, -1)));
    lua_pop(L, 1);
  }
  if (work->expected.empty()) return luaL_error(L, "expected lookups: the table names no world");
  for (lua_Integer t = 0; t < count; ++t) {
    // Each thread starts at another name, so the threads do not ask in lockstep.
    std::size_t first = std::size_t(t) * work->expected.size() / std::size_t(count);
    work->threads.emplace_back([w = work.get(), first] { w->run(first); });
  }
  running = std::move(work);
  stop_lookups_with_state(L);
  return 0;
}

int lookups_stop(lua_State* L) {
  if (!running) return luaL_error(L, "no lookups are running; call game.lookups_start first");
  running->stop = true;
  for (std::thread& t : running->threads) t.join();
  lua_createtable(L, 0, 3);
  lua_pushinteger(L, running->lookups.load());
  lua_setfield(L, -2, "lookups");
  lua_pushinteger(L, running->misses.load());
  lua_setfield(L, -2, "misses");
  lua_pushinteger(L, running->wrong.load());
  lua_setfield(L, -2, "wrong");
  running.reset();
  return 1;
}

// Calls an export from several threads released at the same moment, as a mod on the game thread
// and mods on the mod loader's async threads may. The registry's open and rescan read nothing
// from the Lua state; quellix_map_call gets a Lua state of each thread's own holding `handler`
// and `request`, and the replies come back in a table (false where a call answered nothing).
int at_once(lua_State* L) {
  const std::string name = luaL_checkstring(L, 1);
  lua_Integer count = luaL_checkinteger(L, 2);
  bool map_call = name == "quellix_map_call";
  if (!map_call && name != "quellix_map_registry_open" && name != "quellix_map_registry_rescan") {
    return luaL_error(L, "at_once: %s cannot be called from other threads here; only quellix_map_registry_open, "
                         "quellix_map_registry_rescan and quellix_map_call", name.c_str());
  }
  if (count < 2 || count > 64) return luaL_error(L, "at_once: %d threads is not between 2 and 64", int(count));
  const std::string handler = map_call ? luaL_checkstring(L, 3) : "";
  const std::string request = map_call ? luaL_checkstring(L, 4) : "";
  using export_fn = int (*)(void*);
  auto function = reinterpret_cast<export_fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("quellix_map_registry.dll"), name.c_str())));
  if (!function) return luaL_error(L, "at_once: the module has no export %s", name.c_str());
  std::atomic<lua_Integer> waiting{count};
  std::vector<std::string> replies(static_cast<std::size_t>(count));
  std::vector<char> answered(static_cast<std::size_t>(count), 0);
  std::vector<std::thread> threads;
  for (lua_Integer t = 0; t < count; ++t) {
    threads.emplace_back([&, t] {
      lua_State* own = map_call ? luaL_newstate() : nullptr;
      if (own) {
        lua_pushstring(own, handler.c_str());
        lua_pushstring(own, request.c_str());
      }
      // All threads ready before any calls, so that the calls overlap.
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      int results = function(own);
      if (own) {
        if (results == 1 && lua_type(own, -1) == LUA_TSTRING) {
          replies[std::size_t(t)] = lua_tostring(own, -1);
          answered[std::size_t(t)] = 1;
        }
        lua_close(own);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  if (!map_call) return 0;
  lua_createtable(L, int(count), 0);
  for (lua_Integer t = 0; t < count; ++t) {
    if (answered[std::size_t(t)]) lua_pushstring(L, replies[std::size_t(t)].c_str());
    else lua_pushboolean(L, 0);
    lua_rawseti(L, -2, t + 1);
  }
  return 1;
}

// Seconds from the performance counter (10 MHz or finer): for timing an export.
int now(lua_State* L) {
  static const double tick = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1.0 / double(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  lua_pushnumber(L, double(c.QuadPart) * tick);
  return 1;
}

const game_functions registry_functions{{"lookup", lookup},
                                        {"ship", ship},
                                        {"asset_registry", asset_registry},
                                        {"lookups_start", lookups_start},
                                        {"lookups_stop", lookups_stop},
                                        {"at_once", at_once},
                                        {"now", now}};

}  // namespace
