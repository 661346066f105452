// The engine's functions as the module calls them at the build's addresses, and the values of
// the engine variables it reads there. Each lives in the file of its concern.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sandbox/engine/engine.h"

void install_entry_points(const sandbox_addresses& addresses);

// The engine's code section as the build laid it out.
const unsigned char* sandbox_engine_code_area(std::size_t* size);

// Address of an engine variable of the running build (exe base + rva); null for unknown builds.
void** sandbox_variable(std::uint32_t sandbox_addresses::*field);

// names.cpp
std::uint64_t engine_name_prepare(const wchar_t* text, std::uint32_t* length);
void engine_name_make(sandbox_name* result, const void* view, int one, std::uint64_t prepared);

// allocator.cpp
void* sandbox_allocator_object();

// asset_registry.cpp
void* engine_module_manager_get();
void* engine_module_find(void* manager, sandbox_name name);

// paks.cpp
void* engine_mount_pak_handler(void* target, const void* path, std::int32_t order);
bool engine_unmount_pak_handler(void* target, const void* path);
void sandbox_install_pak_delegates();  // fills the two delegate variables

// frontend.cpp
void* engine_frontend_levels_get();
void engine_frontend_levels_add_row(void** subsystem_cell, const void* record, void* row);
