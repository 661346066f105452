// The stand-in game engine: what the module expects to find in a game executable, and
// nothing more. Test code, not product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class game_build { steam, gamepass, patched, unknown };

// Parses "steam", "gamepass", "patched" or "unknown"; false for anything else.
bool parse_game_build(const char* text, game_build* out);

// "Steam CU4", "Game Pass CU4", "patched" or "unknown".
const char* game_build_name(game_build build);

// Turns this process into the chosen build of the game: writes the build's TimeDateStamp into
// the executable's own PE header and lays out the engine's code and variables (a function body
// at every function address of the build, the pointer the engine keeps at every variable
// address). "patched" is the game after an update the module has no record for: its own time
// stamp, the same code at other addresses. Call once, before the module is loaded.
void sandbox_start(game_build build);
game_build sandbox_build();

// Rewrites the TimeDateStamp in this executable's PE header (as a patched game would show).
void sandbox_write_timestamp(std::uint32_t stamp);

// Relative addresses of the engine entry points, per build (the engine's own copy).
struct sandbox_addresses {
  std::uint32_t timestamp;
  std::uint32_t module_manager_get, module_find, name_prepare, name_make;
  std::uint32_t mount_pak_delegate, mount_pak_handler, unmount_pak_delegate, unmount_pak_handler;
  std::uint32_t global_allocator, frontend_levels_get, frontend_levels_add_row;
};
const sandbox_addresses* sandbox_addresses_of(game_build build);  // null for unknown

// The engine's 8-byte name.
struct sandbox_name {
  std::uint32_t low;
  std::uint32_t high;
};

// Engine names: an interning table; equal texts ignoring case give equal names.
sandbox_name sandbox_make_name(const std::wstring& text);
std::wstring sandbox_name_text(sandbox_name name);  // "" for none or unknown

// On (the default), a text ending in "_N", N a number without leading zeros after at least one
// other character, is named as the engine names an instance: the first half is the name of the
// text before the underscore, the second half the number plus one ("Rocket_4": the name of
// "Rocket", then 5). Off, every text is a name of its own. Names made before the switch keep
// their old value, so lay the content out again after it.
void sandbox_set_name_numbers(bool on);

// The flag byte of the last view that name_make was given (1: a character of 0x80 or more).
int sandbox_last_name_flag();

// The allocator object: blocks handed out and not taken back, and frees of blocks it never gave.
std::size_t sandbox_alloc_live();
std::size_t sandbox_alloc_bad_frees();
// The n-th allocation from now (1: the next) comes back null, the engine's own included; 0 or
// less: none fails. It happens once; a content reset clears it.
void sandbox_alloc_fail(int n);
// The size of a live block the allocator handed out; 0 for anything else (a freed block too).
std::size_t sandbox_block_size(const void* block);
// "quarantine" (the default): a freed block is filled with a pattern and kept out of use for a
// while. "reuse": it is handed out again at once, for the next allocation of its size on the same
// thread, its bytes after the first 16 as they were. False for another mode.
bool sandbox_alloc_mode(const std::string& mode);
std::string sandbox_alloc_mode();
void* sandbox_engine_alloc(std::size_t size);  // what the engine itself allocates
void sandbox_engine_free(void* block);

// An address that is not writable engine memory: "zero-page", "unmapped", "read-only", or
// "short" (readable and writable, but an object there would run into an inaccessible page
// within 70 bytes). 0 for an unknown kind.
std::uintptr_t sandbox_bad_address(const std::string& kind);
// Whether the readable pages behind those addresses still hold what they were filled with.
bool sandbox_bad_memory_intact();
