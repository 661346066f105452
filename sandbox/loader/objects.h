// Engine objects as the loader hands them to Lua (objects.cpp).
#pragma once

#include <cstdint>

#include "lua.hpp"

// Pushes an object: an address of 0 is an invalid object.
void objects_push(lua_State* L, std::uintptr_t address, const char* class_name, const char* path);

// Pushes the first object of a class the stand-in's engine has (an invalid one when none).
void objects_push_known(lua_State* L, const char* class_name);

// The game has constructed the first object of that class anew: NotifyOnNewObject's callbacks
// for "/Script/Engine.CLASS" get it, on the calling thread.
void objects_constructed(const char* class_name);
