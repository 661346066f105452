// The game thread's tick, as the game and the loader's engine-tick hook make it: the loader's
// engine-tick queue first, then the game's own reads of the content (menus walk the campaign
// list, the frontend reads its items, the loaders read the simulation), the loader's delayed
// actions now due, what other threads asked the game to call or load, and the game's own
// ProcessEvent of the frame. A run ends once the main thread's chunks have ended and nothing is
// left to run; what is still left after a minute of the game's time fails the run, by name.
//
// Thread faults: a read of a torn or freed structure. Apart from them, every change to what the
// module changes (sandbox_watched_state) made while the game thread did not hold the turn is
// counted: a raw export called from the main chunk does that on purpose; a mod must not.
#include <cstdio>
#include <string>
#include <vector>

#include "sandbox/engine/content.h"
#include "sandbox/game/lua_game.h"
#include "sandbox/loader/game_thread.h"
#include "sandbox/loader/loader_run.h"
#include "sandbox/loader/lua_hosts.h"

namespace {

// A tick is a millisecond of the loader's delays; a minute of them is what a run may take to
// finish its work once its chunks have ended.
constexpr std::uint64_t finish_ticks = 60000;
constexpr long long faults_printed = 20;

std::uint64_t ticks_started = 0;
std::uint64_t ticks_completed = 0;
std::uint64_t finished_at = 0;  // the tick at which the main thread was first seen done
long long faults = 0;
long long off_thread_changes = 0;
std::string first_off_thread_change;
bool left_work = false;

std::uint64_t watched = 0;
std::uint64_t harness_changes = 0;
std::uint64_t harness_changes_then = 0;
bool watching = false;

void fault(const std::string& what) {
  if (faults++ < faults_printed) std::fprintf(stderr, "game: thread fault: %s\n", what.c_str());
}

// What is left to do; loops only when asked (they poll: a script waits for them only at the end).
std::string all_left(bool loops = true) {
  std::string left;
  for (const std::string& part :
       {game_queue_left(loops), game_calls_left(), game_loads_left(), async_left(loops), input_left()}) {
    if (part.empty()) continue;
    if (!left.empty()) left += "; ";
    left += part;
  }
  return left;
}

void end_of_run_check() {
  if (!loader_main_done()) return;
  if (finished_at == 0) finished_at = ticks_completed;
  if (loader_busy_besides(loader_thread::game)) return;
  const std::string left = all_left();
  if (left.empty()) {
    loader_stop();
  } else if (ticks_completed - finished_at > finish_ticks) {
    std::fprintf(stderr, "game: the run ended with work left a minute after its chunks: %s\n", left.c_str());
    left_work = true;
    loader_stop();
  }
}

void tick() {
  ++ticks_started;
  game_queue_drain_engine_tick();
  std::vector<std::string> seen;
  sandbox_frame_reads(seen);
  for (const std::string& f : seen) fault(f);
  game_queue_run_due();
  game_calls_run();
  game_loads_run();
  game_process_event("/Script/Engine.Actor:ReceiveTick");
  ++ticks_completed;
  end_of_run_check();
}

// game.wait_ticks(n): returns once the game thread has completed n ticks that began after the
// call, the other threads running meanwhile.
int wait_ticks(lua_State* L) {
  if (!loader_on(loader_thread::main)) {
    return luaL_error(L, "game.wait_ticks waits for the game thread: call it from the main chunk, not a callback");
  }
  const lua_Integer n = luaL_checkinteger(L, 1);
  luaL_argcheck(L, n >= 0 && n <= 100000, 1, "0 to 100000 ticks");
  const std::uint64_t target = ticks_started + static_cast<std::uint64_t>(n);
  loader_main_wait([target] { return ticks_completed >= target; });
  return 0;
}

// game.wait_idle(): returns once the other threads have nothing left to do (nothing queued,
// delayed or pressed, nobody in the middle of a callback; loops go on polling); raises naming
// what is left after a minute of the game's time.
int wait_idle(lua_State* L) {
  if (!loader_on(loader_thread::main)) return luaL_error(L, "game.wait_idle waits for the other threads: call it from the main chunk");
  const std::uint64_t limit = ticks_completed + finish_ticks;
  loader_main_wait([limit] { return (!loader_busy_besides(loader_thread::main) && all_left(false).empty()) || ticks_completed > limit; });
  if (ticks_completed > limit) {
    const std::string left = all_left(false);
    return luaL_error(L, "still not idle after a minute of the game's time: %s", left.empty() ? "a callback runs" : left.c_str());
  }
  return 0;
}

int thread_faults(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(faults));
  return 1;
}

// game.off_thread_changes(): how often the content changed while the game thread did not hold
// the turn, and the first time's description.
int off_thread_count(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(off_thread_changes));
  if (off_thread_changes == 0) return 1;
  lua_pushstring(L, first_off_thread_change.c_str());
  return 2;
}

// game.thread(): the loader thread that runs the caller, whatever the loader tells scripts.
int thread_name(lua_State* L) {
  loader_thread thread;
  if (loader_current(&thread)) lua_pushstring(L, loader_thread_name(thread));
  else lua_pushnil(L);
  return 1;
}

// game.loader(): {kind = "current"|"old", method = "EngineTick"|"ProcessEvent", seed = N}
int loader_table(lua_State* L) {
  lua_createtable(L, 0, 3);
  lua_pushstring(L, loader_get_kind() == loader_kind::current ? "current" : "old");
  lua_setfield(L, -2, "kind");
  lua_pushstring(L, loader_default_method());
  lua_setfield(L, -2, "method");
  lua_pushinteger(L, static_cast<lua_Integer>(loader_seed()));
  lua_setfield(L, -2, "seed");
  return 1;
}

const game_functions tick_functions{{"wait_ticks", wait_ticks, true},
                                    {"wait_idle", wait_idle, true},
                                    {"thread_faults", thread_faults},
                                    {"off_thread_changes", off_thread_count},
                                    {"thread", thread_name},
                                    {"loader", loader_table}};

}  // namespace

std::uint64_t game_ticks() { return ticks_completed; }

void game_harness_changed() { ++harness_changes; }

void loader_start(std::uint64_t seed_value) {
  loader_set_work(loader_thread::game, {[] { return true; }, tick});
  loader_watch_game_thread(
      [] {
        watched = sandbox_watched_state();
        harness_changes_then = harness_changes;
        watching = true;
      },
      [] {
        if (!watching || harness_changes != harness_changes_then) return;
        if (sandbox_watched_state() != watched && off_thread_changes++ == 0) {
          first_off_thread_change = "the content changed while the " + loader_ran_meanwhile() + " thread(s) ran";
        }
      });
  loader_threads_start(seed_value);
}

bool loader_finish() {
  loader_main_finished();
  return !left_work;
}
