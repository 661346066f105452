// The simulation module stand-in (HaloSimulation_tag_release.dll): the offsets of its image that
// game.exe and the sandbox tests drive, and the names of its test exports. Test code, not product.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sim_layout {

constexpr const char* file_name = "HaloSimulation_tag_release.dll";

// The simulation's armour assignment: a function whose call at +0x182F09 reaches the pick.
constexpr std::uint32_t armor_caller = 0x182F00;
constexpr std::uint32_t call_word = 0x182F08;
constexpr std::uint32_t pick = 0x2F2730;

constexpr std::uint32_t data_root = 0xC79D48;
constexpr std::uint32_t reload_folder = 0xC79E4C;
constexpr std::uint32_t text_size = 256;
constexpr std::uint32_t variant_name = 0x152A7C0;

// Every offset above, and the switch sites, lie below this one.
constexpr std::uint32_t image_end = 0x152A7C8;

}  // namespace sim_layout

// Where the running build of the stand-in keeps what the module patches: CU4's offsets (above), or
// those of the moved build, whose code lies in an executable section of its own and its texts in
// a writable one, at other offsets (QUELLIX_SIMULATION=moved when the DLL is loaded; game.exe
// --simulation moved). Offsets from the DLL's load address.
struct sim_offsets {
  std::uint32_t sites[8];
  std::uint32_t data_root;
  std::uint32_t reload_folder;
  std::uint32_t variant_name;
  std::uint32_t call_word;
  std::uint32_t armor_caller;
  std::uint32_t pick;
  std::uint32_t timestamp;  // the image's TimeDateStamp: each build has its own
};
using sim_offsets_fn = const sim_offsets* (*)();  // "sim_build_offsets"

// The loaded build's offsets; null when the simulation is not loaded.
inline const sim_offsets* sim_running_offsets() {
  HMODULE module = GetModuleHandleA(sim_layout::file_name);
  auto get = module ? reinterpret_cast<sim_offsets_fn>(reinterpret_cast<void*>(GetProcAddress(module, "sim_build_offsets"))) : nullptr;
  return get ? get() : nullptr;
}

// The armour assignment as its callers see it: request block, armour definition -> string id.
using sim_armor_caller_fn = std::uint32_t (*)(const void* request, std::uint32_t definition);

// Test exports, reached with GetProcAddress so that game.exe can unload the simulation.
using sim_classic_id_fn = std::uint32_t (*)();                 // "sim_classic_id"
using sim_set_classic_answer_fn = void (*)(std::uint32_t id);  // "sim_set_classic_answer"
using sim_last_request_fn = const void* (*)();                 // "sim_last_request"
using sim_pick_count_fn = std::uint32_t (*)();                 // "sim_pick_count"

// What the pick answers a block whose byte 25 is 0: a value derived from the definition.
constexpr std::uint32_t sim_own_pick(std::uint32_t definition) { return 0x51000000u | (definition & 0x00FFFFFFu); }
