// Makes this process look like one build of the game to the module.
#include <windows.h>

#include <cstring>

#include "sandbox/engine/engine.h"
#include "sandbox/engine/entry_points.h"

namespace {

// Field order follows sandbox_addresses: the time stamp first, then each relative address.
const sandbox_addresses steam{0x8a03f777, 0x36d29f0, 0x36d3540, 0x3709650, 0x36fcc60, 0xd349040, 0x4694c00,
                              0xd349248, 0x4694cc0, 0xd4b7428, 0x7b7dfc0, 0x7bac140};
const sandbox_addresses gamepass{0x3d94a571, 0x32ebf10, 0x32eca60, 0x33214b0, 0x3316080, 0xc31c940, 0x4239420,
                                 0xc31cb48, 0x42394e0, 0xc47df60, 0x7749e60, 0x7777f20};
// The game after an update: another time stamp, and every function and variable moved, the
// code of each the same.
const sandbox_addresses patched{0x61a7c0de, 0x3812a30, 0x3813590, 0x38496b0, 0x383ccc0, 0xd2f1100, 0x47d4f80,
                                0xd2f1308, 0x47d5040, 0xd45f4e8, 0x7cbe340, 0x7cec3c0};
// Written for the unknown build, so the header's stamp matches none of the three tables.
const std::uint32_t unknown_timestamp = 0x5ca1ab1e;

game_build current = game_build::unknown;

}  // namespace

// Reads e_lfanew at offset 0x3C of the DOS header. Skipping the 4-byte PE signature and the
// Machine and NumberOfSections fields gives +8, the file header's TimeDateStamp. The header page
// is read-only once loaded, so it is made writable for the store and its old protection restored.
void sandbox_write_timestamp(std::uint32_t stamp) {
  auto image = reinterpret_cast<unsigned char*>(GetModuleHandleA(nullptr));
  std::int32_t pe_offset = *reinterpret_cast<std::int32_t*>(image + 0x3C);
  auto field = reinterpret_cast<std::uint32_t*>(image + pe_offset + 8);
  DWORD old = 0;
  VirtualProtect(field, sizeof *field, PAGE_READWRITE, &old);
  *field = stamp;
  VirtualProtect(field, sizeof *field, old, &old);
}

// When it returns false, *out is left as it was.
bool parse_game_build(const char* text, game_build* out) {
  if (std::strcmp(text, "steam") == 0) *out = game_build::steam;
  else if (std::strcmp(text, "gamepass") == 0) *out = game_build::gamepass;
  else if (std::strcmp(text, "patched") == 0) *out = game_build::patched;
  else if (std::strcmp(text, "unknown") == 0) *out = game_build::unknown;
  else return false;
  return true;
}

const char* game_build_name(game_build build) {
  switch (build) {
    case game_build::steam: return "Steam CU4";
    case game_build::gamepass: return "Game Pass CU4";
    case game_build::patched: return "patched";
    default: return "unknown";
  }
}

// The unknown build and any other value give null.
const sandbox_addresses* sandbox_addresses_of(game_build build) {
  switch (build) {
    case game_build::steam: return &steam;
    case game_build::gamepass: return &gamepass;
    case game_build::patched: return &patched;
    default: return nullptr;
  }
}

game_build sandbox_build() { return current; }

// The stamp is written first. The unknown build gets only its stamp: no code is installed, so
// sandbox_variable keeps returning null.
void sandbox_start(game_build build) {
  current = build;
  const sandbox_addresses* addresses = sandbox_addresses_of(build);
  sandbox_write_timestamp(addresses ? addresses->timestamp : unknown_timestamp);
  if (addresses) install_entry_points(*addresses);
}
