// The mod loader's threads as the stand-in runs them: its main thread (mods' main chunks, the
// test script), the game thread, its input thread (key binds) and its async thread. Each is a
// real OS thread, so the module sees the thread ids it would see in the game, and each enters
// the Lua states through a Lua thread of its own.
//
// The loader takes no lock around Lua, so two of its threads can be inside a mod's Lua at once;
// in Lua that is undefined behaviour, which a stand-in must not have. Here one thread runs Lua
// at a time, and the turn passes at points the loader could switch: every few hundred Lua
// instructions (a count hook), and wherever a thread waits. Who runs next is drawn from a
// seeded generator, so any interleaving a test meets can be replayed with its seed. A call into
// the module is C code without Lua instructions: it runs whole, on the thread that made it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lua.hpp"

enum class loader_thread { main, game, input, async };
constexpr int loader_thread_count = 4;

const char* loader_thread_name(loader_thread thread);

// What a thread other than main does: `ready` says it has something to do; `step` does one
// piece of it with the turn (passing it on inside, at switch points, as Lua runs).
struct loader_work {
  std::function<bool()> ready;
  std::function<void()> step;
};
void loader_set_work(loader_thread thread, loader_work work);

// Starts the other threads; the caller becomes the main thread and holds the turn.
void loader_threads_start(std::uint64_t seed);
std::uint64_t loader_seed();

// The loader thread the caller runs on; false for threads that are none of them.
bool loader_current(loader_thread* out);
bool loader_on(loader_thread thread);
unsigned long loader_thread_id(loader_thread thread);

// Lets the turn pass at this Lua thread's instructions (coroutines made from it inherit it).
void loader_watch(lua_State* L);

// A point where the loader may switch threads (the caller holds the turn).
void loader_switch_point();

// The main thread waits until `ready` holds, the other threads running meanwhile.
void loader_main_wait(const std::function<bool()>& ready);

// The main thread's chunks have ended: returns once the run has stopped.
void loader_main_finished();
bool loader_main_done();

// Whether a thread other than `except` has work in hand: another thread in the middle of a step,
// or the main thread's chunks not yet ended.
bool loader_busy_besides(loader_thread except);

// Ends the run (from a step of the game thread).
void loader_stop();

// Called as the game thread gives up its turn and as it takes it back.
void loader_watch_game_thread(std::function<void()> leaving, std::function<void()> returning);

// What has run since the game thread last gave up its turn, by name ("main, async").
std::string loader_ran_meanwhile();
