// Mods found in the game's Mods folder: started by the test script for now (demo/play_mod.lua).
#include "loader/loader_run.h"

bool loader_run_mods() { return true; }
