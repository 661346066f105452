#include "sandbox/loader/loader_threads.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int thread_count = loader_thread_count;
constexpr int main_thread = static_cast<int>(loader_thread::main);
constexpr int game_thread = static_cast<int>(loader_thread::game);

// Longest run of Lua instructions between two switch points: a library call (a few hundred to a
// few thousand instructions) is cut often, and the threads do not spend the run handing over.
constexpr std::uint64_t longest_quantum = 2000;

std::mutex turn_mutex;
std::condition_variable turn_changed;
int running = main_thread;  // who holds the turn
bool stopping = false;

// Touched only by the thread holding the turn. The work is set by other files' static objects,
// so it lives where its first use makes it.
loader_work* work_of() {
  static loader_work work[thread_count];
  return work;
}
bool in_step[thread_count] = {};
bool main_finished = false;
const std::function<bool()>* main_waits_for = nullptr;
std::function<void()> game_leaving, game_returning;
bool ran_meanwhile[thread_count] = {};
std::uint64_t random_state = 0;
std::uint64_t seed_given = 0;

std::thread threads[thread_count];
unsigned long thread_ids[thread_count] = {};
thread_local int me = -1;

std::uint64_t next_random() {
  // splitmix64: one word of state, the whole sequence given by the seed.
  std::uint64_t z = (random_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool ready(int thread) {
  if (thread == main_thread) return !main_finished && (!main_waits_for || (*main_waits_for)());
  if (in_step[thread]) return true;
  const loader_work& w = work_of()[thread];
  return w.ready && w.ready();
}

// Draws who runs next among the threads that have something to do; returns once the caller has
// the turn again (at once when it drew itself), or the run stops.
void hand_over() {
  int candidates[thread_count];
  int count = 0;
  for (int t = 0; t < thread_count; ++t) {
    if (ready(t)) candidates[count++] = t;
  }
  if (count == 0) return;
  const int next = candidates[next_random() % static_cast<std::uint64_t>(count)];
  if (next == me) return;
  if (me == game_thread) {
    if (game_leaving) game_leaving();
    for (bool& ran : ran_meanwhile) ran = false;
  }
  ran_meanwhile[next] = true;
  {
    std::unique_lock hold(turn_mutex);
    running = next;
    turn_changed.notify_all();
    turn_changed.wait(hold, [] { return running == me || stopping; });
  }
  if (me == game_thread && !stopping && game_returning) game_returning();
}

void count_hook(lua_State* L, lua_Debug*) {
  if (me < 0 || stopping) return;
  lua_sethook(L, count_hook, LUA_MASKCOUNT, static_cast<int>(1 + next_random() % longest_quantum));
  hand_over();
}

void run_thread(int thread) {
  me = thread;
  {
    std::unique_lock hold(turn_mutex);
    thread_ids[thread] = GetCurrentThreadId();
    turn_changed.notify_all();
    turn_changed.wait(hold, [thread] { return running == thread || stopping; });
  }
  while (true) {
    {
      std::lock_guard hold(turn_mutex);
      if (stopping) return;
    }
    in_step[thread] = true;
    work_of()[thread].step();
    in_step[thread] = false;
    hand_over();
  }
}

}  // namespace

const char* loader_thread_name(loader_thread thread) {
  switch (thread) {
    case loader_thread::main: return "main";
    case loader_thread::game: return "game";
    case loader_thread::input: return "input";
    case loader_thread::async: return "async";
  }
  return "?";
}

void loader_set_work(loader_thread thread, loader_work w) { work_of()[static_cast<int>(thread)] = std::move(w); }

void loader_threads_start(std::uint64_t seed) {
  seed_given = seed;
  random_state = seed;
  me = main_thread;
  thread_ids[main_thread] = GetCurrentThreadId();
  for (int t = 1; t < thread_count; ++t) threads[t] = std::thread(run_thread, t);
  std::unique_lock hold(turn_mutex);
  turn_changed.wait(hold, [] {
    for (int t = 1; t < thread_count; ++t) {
      if (thread_ids[t] == 0) return false;
    }
    return true;
  });
}

std::uint64_t loader_seed() { return seed_given; }

bool loader_current(loader_thread* out) {
  if (me < 0) return false;
  *out = static_cast<loader_thread>(me);
  return true;
}

bool loader_on(loader_thread thread) { return me == static_cast<int>(thread); }

unsigned long loader_thread_id(loader_thread thread) { return thread_ids[static_cast<int>(thread)]; }

void loader_watch(lua_State* L) {
  lua_sethook(L, count_hook, LUA_MASKCOUNT, static_cast<int>(1 + next_random() % longest_quantum));
}

void loader_switch_point() {
  if (me >= 0 && !stopping) hand_over();
}

void loader_main_wait(const std::function<bool()>& is_ready) {
  main_waits_for = &is_ready;
  while (!is_ready() && !stopping) hand_over();
  main_waits_for = nullptr;
}

void loader_main_finished() {
  main_finished = true;
  while (!stopping) hand_over();
  for (int t = 1; t < thread_count; ++t) threads[t].join();
}

bool loader_main_done() { return main_finished; }

bool loader_busy_besides(loader_thread except) {
  const int skip = static_cast<int>(except);
  for (int t = 0; t < thread_count; ++t) {
    if (t != skip && t != main_thread && in_step[t]) return true;
  }
  return skip != main_thread && !main_finished;
}

void loader_stop() {
  std::lock_guard hold(turn_mutex);
  stopping = true;
  turn_changed.notify_all();
}

void loader_watch_game_thread(std::function<void()> leaving, std::function<void()> returning) {
  game_leaving = std::move(leaving);
  game_returning = std::move(returning);
}

std::string loader_ran_meanwhile() {
  std::string names;
  for (int t = 0; t < thread_count; ++t) {
    if (!ran_meanwhile[t] || t == game_thread) continue;
    if (!names.empty()) names += ", ";
    names += loader_thread_name(static_cast<loader_thread>(t));
  }
  return names;
}
