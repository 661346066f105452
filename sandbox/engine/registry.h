// The stand-in asset registry and the module manager that leads to it.
#pragma once

#include <string>

#include "sandbox/engine/engine.h"

// How far the engine lets the module get: "up", "no-manager", "no-module", "no-registry", or
// "wrap-refused" (the registry's table of functions lies in memory that cannot be made
// writable; back to "up", the table is the original one again).
bool sandbox_set_asset_registry_mode(const std::string& mode);

// The engine itself knows this package: GetFirstPackageByName answers it.
void sandbox_ship_package(const std::wstring& short_name, const std::wstring& package_path);

// Asks the registry through its table of functions, as engine code would (the module's wrap
// included). Returns the package path named by the answer, or "" when nothing was found.
std::wstring sandbox_lookup_package(const std::wstring& short_name);

// The value the engine's own lookup returns (so tests can see the wrap hands it back).
std::uintptr_t sandbox_lookup_value(bool found);

// GetFirstPackageByName is the 31st entry of the registry's table (byte 240).
constexpr int sandbox_lookup_entry = 30;

// The registry's table of functions and the engine's own GetFirstPackageByName.
void** sandbox_registry_table();
void* sandbox_engine_lookup();
