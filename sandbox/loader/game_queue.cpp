// ExecuteInGameThread and its delayed, looping and frame-counted forms; EGameThreadMethod,
// EngineTickAvailable, ProcessEventAvailable. A drain runs what was queued before it began:
// what a callback queues waits for the next drain, or for a drain nested inside the callback
// (a callback that makes the game call ProcessEvent sees the ProcessEvent queue drained there).
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "sandbox/loader/game_thread.h"
#include "sandbox/loader/loader_run.h"
#include "sandbox/loader/lua_hosts.h"

namespace {

enum method : int { process_event_method = 0, engine_tick_method = 1 };

std::deque<loader_callback> queues[2];
int default_method = engine_tick_method;

struct delayed_action {
  loader_callback callback;
  std::uint64_t due = 0;     // in ticks
  std::uint64_t period = 0;  // for a loop: ticks (or frames) between calls
  bool loop = false;
  std::int64_t handle = 0;
  const char* what = "";
};
std::vector<delayed_action> delayed;
std::int64_t last_handle = 0;

void drain(int which) {
  std::size_t count = queues[which].size();
  while (count-- > 0 && !queues[which].empty()) {
    loader_callback callback = queues[which].front();
    queues[which].pop_front();
    loader_callback_run(callback, "a game-thread callback");
    loader_callback_release(callback);
  }
}

int execute_in_game_thread(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  int which = default_method;
  if (!lua_isnoneornil(L, 2)) {
    const lua_Integer asked = luaL_checkinteger(L, 2);
    luaL_argcheck(L, asked == process_event_method || asked == engine_tick_method, 2, "not an EGameThreadMethod");
    which = static_cast<int>(asked);
  }
  queues[which].push_back(loader_callback_keep(L, 1));
  return 0;
}

std::int64_t add_delayed(lua_State* L, int function_index, std::uint64_t delay, bool loop, const char* what) {
  delayed_action action;
  action.callback = loader_callback_keep(L, function_index);
  action.due = game_ticks() + (delay == 0 ? 1 : delay);
  action.period = delay == 0 ? 1 : delay;
  action.loop = loop;
  action.handle = ++last_handle;
  action.what = what;
  delayed.push_back(action);
  return action.handle;
}

std::uint64_t checked_count(lua_State* L, int index, const char* what) {
  const lua_Integer n = luaL_checkinteger(L, index);
  if (n < 0 || n > 86400000) luaL_error(L, "%s: %d is not between 0 and 86400000", what, static_cast<int>(n));
  return static_cast<std::uint64_t>(n);
}

// (count, fn) from Lua: a tick stands for a millisecond of the delays and for a frame, so the
// four delayed forms differ only in whether they loop and in the name their errors give.
int delayed_from_lua(lua_State* L, bool loop, const char* what) {
  const std::uint64_t count = checked_count(L, 1, what);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushinteger(L, add_delayed(L, 2, count, loop, what));
  return 1;
}

// ExecuteInGameThreadWithDelay(ms, fn): once, on the game thread, `ms` milliseconds from now.
int execute_with_delay(lua_State* L) { return delayed_from_lua(L, false, "ExecuteInGameThreadWithDelay"); }
// LoopInGameThreadWithDelay(ms, fn): every `ms` milliseconds until fn returns true.
int loop_with_delay(lua_State* L) { return delayed_from_lua(L, true, "LoopInGameThreadWithDelay"); }
// ExecuteInGameThreadAfterFrames(n, fn): once, n frames from now.
int execute_after_frames(lua_State* L) { return delayed_from_lua(L, false, "ExecuteInGameThreadAfterFrames"); }
int loop_after_frames(lua_State* L) { return delayed_from_lua(L, true, "LoopInGameThreadAfterFrames"); }

int cancel_delayed_action(lua_State* L) {
  const lua_Integer handle = luaL_checkinteger(L, 1);
  for (auto it = delayed.begin(); it != delayed.end(); ++it) {
    if (it->handle == handle) {
      loader_callback_release(it->callback);
      delayed.erase(it);
      lua_pushboolean(L, 1);
      return 1;
    }
  }
  lua_pushboolean(L, 0);
  return 1;
}

int is_delayed_action_active(lua_State* L) {
  const lua_Integer handle = luaL_checkinteger(L, 1);
  bool found = false;
  for (const delayed_action& action : delayed) found = found || action.handle == handle;
  lua_pushboolean(L, found);
  return 1;
}

void setup(lua_State* L) {
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, process_event_method);
  lua_setfield(L, -2, "ProcessEvent");
  lua_pushinteger(L, engine_tick_method);
  lua_setfield(L, -2, "EngineTick");
  lua_setglobal(L, "EGameThreadMethod");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "EngineTickAvailable");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "ProcessEventAvailable");
}

const loader_globals queue_globals{
    {"ExecuteInGameThread", execute_in_game_thread},
    {"ExecuteInGameThreadWithDelay", execute_with_delay},
    {"LoopInGameThreadWithDelay", loop_with_delay},
    {"ExecuteInGameThreadAfterFrames", execute_after_frames},
    {"LoopInGameThreadAfterFrames", loop_after_frames},
    {"CancelDelayedAction", cancel_delayed_action},
    {"IsDelayedActionActive", is_delayed_action_active},
};
const loader_setup queue_setup{setup};

}  // namespace

bool loader_set_default_method(const char* name) {
  if (std::strcmp(name, "EngineTick") == 0) default_method = engine_tick_method;
  else if (std::strcmp(name, "ProcessEvent") == 0) default_method = process_event_method;
  else return false;
  return true;
}

const char* loader_default_method() {
  return default_method == engine_tick_method ? "EngineTick" : "ProcessEvent";
}

void game_queue_drain_engine_tick() { drain(engine_tick_method); }
void game_queue_drain_process_event() { drain(process_event_method); }

void game_queue_run_due() {
  const std::uint64_t now = game_ticks();
  // One pass over what was due when it began; what the callbacks add waits for a later tick.
  std::vector<std::int64_t> due;
  for (const delayed_action& action : delayed) {
    if (action.due <= now) due.push_back(action.handle);
  }
  for (std::int64_t handle : due) {
    std::size_t at = 0;
    while (at < delayed.size() && delayed[at].handle != handle) ++at;
    if (at == delayed.size()) continue;  // cancelled by an earlier callback
    delayed_action action = delayed[at];
    bool finished = false;
    loader_callback_run(action.callback, "a game-thread callback", &finished);
    at = 0;
    while (at < delayed.size() && delayed[at].handle != handle) ++at;
    if (at == delayed.size()) continue;
    if (action.loop && !finished) {
      delayed[at].due = game_ticks() + action.period;
    } else {
      loader_callback_release(delayed[at].callback);
      delayed.erase(delayed.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
}

std::string game_queue_left(bool loops) {
  std::string left;
  auto add = [&left](std::size_t n, const char* what) {
    if (n == 0) return;
    if (!left.empty()) left += ", ";
    left += std::to_string(n) + " " + what;
  };
  add(queues[engine_tick_method].size(), "ExecuteInGameThread callback(s) queued for the engine tick");
  add(queues[process_event_method].size(), "ExecuteInGameThread callback(s) queued for ProcessEvent");
  for (const delayed_action& action : delayed) {
    if (action.loop && !loops) continue;
    if (!left.empty()) left += ", ";
    left += std::string(action.what) + (action.loop ? " (still looping)" : " (not yet due)");
  }
  return left;
}
