// The module manager and the asset registry (stand-ins until the registry is modelled).
#include "engine/entry_points.h"

void* engine_module_manager_get() { return nullptr; }
void* engine_module_find(void*, sandbox_name) { return nullptr; }
