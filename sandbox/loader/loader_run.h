// game.exe's side of the loader: its threads started, then the mods and the test script run
// on its main thread, then the run finished as the game would go on.
#pragma once

#include <cstdint>
#include <string>

#include "sandbox/loader/lua_hosts.h"

// The loader's setting for ExecuteInGameThread without a method: "EngineTick" (the stand-in's
// default) or "ProcessEvent"; false for anything else.
bool loader_set_default_method(const char* name);
const char* loader_default_method();

// Starts the loader's threads with the seed of their interleaving; the caller is its main thread.
void loader_start(std::uint64_t seed);

// The main thread's chunks have ended: the other threads run until nothing is left. False when
// work was still left a minute of the game's time later (the line names it).
bool loader_finish();

// A game.* function changed the engine's content from off the game thread: the stand-in's own
// change, not a thread fault.
void game_harness_changed();

// Runs the main chunk of every enabled mod under the game's Mods folder, in the loader's order,
// each in a state of its own; false when one failed to load or raised (its line says which).
bool loader_run_mods();
