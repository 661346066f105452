// The game thread's parts, between the files of this folder: its ticks, the loader's queues it
// drains, the functions it calls through ProcessEvent, the map loads it makes.
#pragma once

#include <cstdint>
#include <string>

#include "lua.hpp"

// Ticks completed so far; a tick stands for a millisecond of the loader's delays.
std::uint64_t game_ticks();

// The loader's queue of ExecuteInGameThread (game_queue.cpp).
void game_queue_drain_engine_tick();    // at the start of a tick
void game_queue_drain_process_event();  // inside ProcessEvent, re-entrant
void game_queue_run_due();              // delayed, frame-counted and looping actions now due
std::string game_queue_left(bool loops);  // what is queued (loops too, when asked), "" when nothing

// Functions the game calls (hooks.cpp): ProcessEvent of `path`, its hooks around it. The
// arguments are the values on L's stack from `first` on.
void game_process_event(const std::string& path, lua_State* L = nullptr, int first = 0);
void game_calls_run();      // calls asked for from other threads, at a tick
std::string game_calls_left();

// Map loads asked for from other threads (map_load.cpp).
void game_loads_run();
std::string game_loads_left();

// The async thread's and the input thread's work, for the end of a run.
std::string async_left(bool loops);
std::string input_left();
