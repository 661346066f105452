// game.wait_ticks, game.thread_faults; the globals ExecuteInGameThread, EngineTickAvailable,
// ProcessEventAvailable.
#include "sandbox/game/game_thread.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/engine/content.h"
#include "sandbox/game/lua_game.h"

namespace {

std::mutex lua_mutex;  // held by whoever runs the script's Lua: the main chunk or the callbacks
lua_State* callbacks_thread = nullptr;  // a Lua thread of the script's state, for the callbacks

std::mutex queue_mutex;
std::deque<int> queued;  // registry references of the callbacks, in order

std::mutex tick_mutex;
std::condition_variable tick_done;
std::uint64_t ticks_started = 0;
std::uint64_t ticks_completed = 0;

std::atomic<bool> stopping{false};
std::atomic<long long> faults{0};
std::atomic<bool> callback_failed{false};
std::thread game_thread;

constexpr int faults_printed = 20;

void run_callbacks() {
  std::deque<int> now;
  {
    std::lock_guard hold(queue_mutex);
    now.swap(queued);
  }
  for (int ref : now) {
    lua_rawgeti(callbacks_thread, LUA_REGISTRYINDEX, ref);
    luaL_unref(callbacks_thread, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(callbacks_thread, 0, 0, 0) != LUA_OK) {
      std::fprintf(stderr, "game: a game-thread callback raised: %s\n", lua_tostring(callbacks_thread, -1));
      lua_pop(callbacks_thread, 1);
      callback_failed = true;
    }
  }
}

bool anything_queued() {
  std::lock_guard hold(queue_mutex);
  return !queued.empty();
}

void tick() {
  {
    std::lock_guard hold(tick_mutex);
    ++ticks_started;
  }
  std::vector<std::string> seen;
  sandbox_frame_reads(seen);
  for (const std::string& fault : seen) {
    if (faults++ < faults_printed) std::fprintf(stderr, "game: thread fault: %s\n", fault.c_str());
  }
  if (anything_queued() && lua_mutex.try_lock()) {
    run_callbacks();
    lua_mutex.unlock();
  }
  {
    std::lock_guard hold(tick_mutex);
    ++ticks_completed;
  }
  tick_done.notify_all();
}

void loop() {
  while (!stopping) {
    tick();
    Sleep(1);
  }
}

// ExecuteInGameThread(fn[, method]): fn runs on the game thread at a coming tick.
int execute_in_game_thread(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TNUMBER);
  lua_pushvalue(L, 1);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  std::lock_guard hold(queue_mutex);
  queued.push_back(ref);
  return 0;
}

// game.wait_ticks(n): returns once the game thread has completed n ticks that began after the
// call, the script's state left to the callbacks meanwhile.
int wait_ticks(lua_State* L) {
  if (std::this_thread::get_id() == game_thread.get_id()) {
    return luaL_error(L, "game.wait_ticks waits for the game thread: call it from the main chunk, not a callback");
  }
  const lua_Integer n = luaL_checkinteger(L, 1);
  luaL_argcheck(L, n >= 0 && n <= 100000, 1, "0 to 100000 ticks");
  bool waited = true;
  lua_mutex.unlock();
  {
    std::unique_lock hold(tick_mutex);
    const std::uint64_t target = ticks_started + static_cast<std::uint64_t>(n);
    waited = tick_done.wait_for(hold, std::chrono::seconds(60), [&] { return ticks_completed >= target; });
  }
  lua_mutex.lock();
  if (!waited) return luaL_error(L, "the game thread did not tick for a minute");
  return 0;
}

int thread_faults(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(faults.load()));
  return 1;
}

const game_functions thread_functions{{"wait_ticks", wait_ticks}, {"thread_faults", thread_faults}};

}  // namespace

void game_thread_start(lua_State* L) {
  lua_pushcfunction(L, execute_in_game_thread);
  lua_setglobal(L, "ExecuteInGameThread");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "EngineTickAvailable");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "ProcessEventAvailable");
  callbacks_thread = lua_newthread(L);
  luaL_ref(L, LUA_REGISTRYINDEX);  // kept for the life of the state
  lua_mutex.lock();
  game_thread = std::thread(loop);
}

bool game_thread_finish() {
  lua_mutex.unlock();
  // What the script queued runs, as it would in the game that goes on after the main chunk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (anything_queued() && std::chrono::steady_clock::now() < deadline) Sleep(1);
  {
    std::unique_lock hold(tick_mutex);
    const std::uint64_t target = ticks_started + 1;
    tick_done.wait_for(hold, std::chrono::seconds(5), [&] { return ticks_completed >= target; });
  }
  stopping = true;
  game_thread.join();
  lua_mutex.lock();
  return !callback_failed;
}
