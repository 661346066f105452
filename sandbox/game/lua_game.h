// The `game` table through which a script drives the stand-ins. Each file of this folder
// registers the functions of its concern with one static game_functions object.
#pragma once

#include <initializer_list>
#include <string>

#include "lua.hpp"

struct game_function {
  const char* name;
  lua_CFunction function;
  bool waits = false;  // waits for other loader threads: it must not hold the engine's lock
};

struct game_functions {
  game_functions(std::initializer_list<game_function> functions);
};

// Adds every registered function to a new global table `game`.
void open_game_table(lua_State* L);

// Folder of game.exe (where the module sits), with its trailing backslash.
std::string game_module_dir();

// A UTF-8 path as the wide calls take it (extended-length when long).
std::wstring platform_path(const std::string& path);

// The whole file at a UTF-8 path; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& out);

// UTF-8 texts of Lua and the engine's UTF-16 texts.
std::wstring wide(const char* text);
std::string narrow(const std::wstring& text);

// The simulation as game.engine(), game.staged_variant() and game.variant_name() read it, for
// the stand-in's own map loads; each raises when the simulation is not loaded.
int sandbox_push_engine(lua_State* L);
int sandbox_push_staged_variant(lua_State* L);
int sandbox_push_variant_name(lua_State* L);
