// The game thread: it ticks about every millisecond, reads the content each frame as the game
// does, and runs the callbacks a script hands to ExecuteInGameThread, as the mod loader runs them
// from its engine-tick hook. A script's main chunk runs off it, as the loader runs it, and holds
// the script's Lua state while it runs; callbacks run only while nothing else holds that state
// (while the main chunk waits in game.wait_ticks, or once it has ended).
#pragma once

#include "lua.hpp"

// Registers ExecuteInGameThread, EngineTickAvailable and ProcessEventAvailable as globals of L,
// takes L for the main chunk and starts the thread.
void game_thread_start(lua_State* L);

// The main chunk has ended: lets the thread run what is still queued (for a few seconds at the
// most), then stops it. False when a callback raised an error.
bool game_thread_finish();

// Every game.* function but wait_ticks runs under the engine's lock (sandbox_engine_lock), so
// that what the stand-in itself changes never looks torn to the game thread.
