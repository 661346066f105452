// The loader's async thread: ExecuteAsync(fn), ExecuteWithDelay(ms, fn) and LoopAsync(ms, fn)
// (the loop ends when fn returns true). The loader documents them as unstable, for they enter
// the Lua state beside the game thread; here they do just that, at the loader's switch points.
// Delays count the game's ticks (a millisecond each).
#include <string>
#include <vector>

#include "sandbox/loader/game_thread.h"
#include "sandbox/loader/lua_hosts.h"

namespace {

struct async_job {
  loader_callback callback;
  std::uint64_t due = 0;
  std::uint64_t period = 0;
  bool loop = false;
  const char* what = "";
};
std::vector<async_job> jobs;  // in the order they were asked for

std::uint64_t checked_ms(lua_State* L, int index, const char* what) {
  const lua_Integer ms = luaL_checkinteger(L, index);
  if (ms < 0 || ms > 86400000) luaL_error(L, "%s: %d ms is not between 0 and 86400000", what, static_cast<int>(ms));
  return static_cast<std::uint64_t>(ms);
}

void add(lua_State* L, int function_index, std::uint64_t delay, bool loop, const char* what) {
  luaL_checktype(L, function_index, LUA_TFUNCTION);
  async_job job;
  job.callback = loader_callback_keep(L, function_index);
  job.due = game_ticks() + delay;
  job.period = delay == 0 ? 1 : delay;
  job.loop = loop;
  job.what = what;
  jobs.push_back(job);
}

int execute_async(lua_State* L) {
  add(L, 1, 0, false, "ExecuteAsync");
  return 0;
}

int execute_with_delay(lua_State* L) {
  add(L, 2, checked_ms(L, 1, "ExecuteWithDelay"), false, "ExecuteWithDelay");
  return 0;
}

int loop_async(lua_State* L) {
  add(L, 2, checked_ms(L, 1, "LoopAsync"), true, "LoopAsync");
  return 0;
}

bool due() {
  for (const async_job& job : jobs) {
    if (job.due <= game_ticks()) return true;
  }
  return false;
}

// One job now due, the first asked for.
void step() {
  std::size_t at = 0;
  while (at < jobs.size() && jobs[at].due > game_ticks()) ++at;
  if (at == jobs.size()) return;
  async_job job = jobs[at];
  jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(at));
  bool finished = false;
  loader_callback_run(job.callback, "an async callback", &finished);
  if (job.loop && !finished) {
    job.due = game_ticks() + job.period;
    jobs.push_back(job);
  } else {
    loader_callback_release(job.callback);
  }
}

void start() { loader_set_work(loader_thread::async, {due, step}); }

struct starter {
  starter() { start(); }
} started;

const loader_globals async_globals{
    {"ExecuteAsync", execute_async}, {"ExecuteWithDelay", execute_with_delay}, {"LoopAsync", loop_async}};

}  // namespace

std::string async_left(bool loops) {
  std::string left;
  for (const async_job& job : jobs) {
    if (job.loop && !loops) continue;
    if (!left.empty()) left += ", ";
    left += std::string(job.what) + (job.loop ? " (still looping)" : " (not yet run)");
  }
  return left;
}
