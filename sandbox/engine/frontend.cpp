// The frontend levels subsystem (stand-in until the levels are modelled).
#include "engine/entry_points.h"

void* engine_frontend_levels_get() { return nullptr; }
void engine_frontend_levels_add_row(void**, const void*, void*) {}
