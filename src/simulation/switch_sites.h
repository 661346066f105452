// The eight places of the simulation's CU4 code that choose the engine of the next map load, and
// the check of the bytes in place against them. Pure: the caller hands over the module's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellix {

struct switch_site {
  std::uint32_t offset;  // from the simulation module's load address
  std::uint32_t length;  // at most 16
  std::uint8_t shipped[16];
  std::uint8_t patch[16];
  const char* name;  // shown when the site refuses
};

constexpr std::size_t switch_site_count = 8;
extern const switch_site switch_sites[switch_site_count];

// Modes of the engine switch.
constexpr int engine_mode_off = 0;
constexpr int engine_mode_forge = 1;
constexpr int engine_mode_megalo = 2;

// The log text of a mode (0, 1 or 2); null for any other.
const char* engine_mode_text(int mode);

// The bytes `mode` wants at site `index`: its first `length` bytes are written to `out`.
void wanted_site_bytes(std::size_t index, int mode, std::uint8_t out[16]);

// Whether `in_place` (the site's `length` bytes) is a state this module knows: site 0 with any
// engine number 1 to 3, the others shipped or patched.
bool site_passes(std::size_t index, const std::uint8_t* in_place);

// Where the eight sites lie in a build of the simulation: CU4's offsets (the table's), or those a
// record of the records file gives for another build. Their bytes are CU4's either way.
struct site_offsets {
  std::uint32_t at[switch_site_count];
};
site_offsets cu4_site_offsets();

// The first site, in table order, that does not pass or does not lie inside the module's image
// of `image_size` bytes at `base`; -1 when every site passes.
int first_refused_site(const std::uint8_t* base, std::uint64_t image_size, const site_offsets& sites = cu4_site_offsets());

// The engine the next map load starts, read from the code in place: the engine number site 0
// loads, with sites 1 to 6 as that engine needs them (site 7 keeps its patch in every mode and
// tells nothing). `mixed` names the first site that fits no engine; `unreadable`, the first that
// lies outside the image.
enum class engine_in_place { shipped, forge, megalo, mixed, unreadable };
struct engine_reading {
  engine_in_place engine;
  int site;  // for mixed and unreadable
};
engine_reading read_engine_in_place(const std::uint8_t* base, std::uint64_t image_size,
                                    const site_offsets& sites = cu4_site_offsets());

}  // namespace quellix
