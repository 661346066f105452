/*
 * Puts the simulation DLL's code into the shipped, sandbox or Megalo engine by writing each switch
 * site in place, and reads back which engine the code holds. engine_switch takes the site offsets
 * from simulation_layout_at, refuses unless every site holds CU4's bytes or a patch, then writes
 * only the sites whose bytes differ. The three C exports each run it inside a refusal_call bearing
 * the export's name. engine_status_line makes the same check and reads the sites without writing.
 */
#include "simulation/engine_switch.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/module.h"
#include "host/refusals.h"
#include "simulation/sim_layout.h"
#include "simulation/sim_module.h"
#include "simulation/switch_sites.h"

namespace quellix {

bool engine_switch(int mode) {
  ensure_started();
  const char* text = engine_mode_text(mode);
  // A mode that engine_mode_text has no text for is refused with no log line.
  if (!text) return false;
  std::uint8_t* base = simulation_base();
  if (!base) {
    log_refusal(refusal_kind::engine, "megalo: the simulation DLL is not loaded");
    return false;
  }
  // The offsets are CU4's own or those that a simulation record resolves for another build.
  const simulation_layout layout = simulation_layout_at(base);
  // Every site is checked before the first write, so a refusal leaves the code as it was.
  int refused = first_refused_site(base, simulation_image_size(base), layout.sites);
  if (refused >= 0) {
    log_refusal(refusal_kind::engine, "megalo: refused, +%x holds neither the CU4 bytes nor the patch (%s)%s", layout.sites.at[refused],
                switch_sites[refused].name, layout_entry_source(layout, refused).c_str());
    return false;
  }
  // A site that already holds the wanted bytes is skipped, so repeating a switch writes nothing.
  for (std::size_t i = 0; i < switch_site_count; ++i) {
    const switch_site& site = switch_sites[i];
    std::uint8_t wanted[16];
    wanted_site_bytes(i, mode, wanted);
    std::uint8_t* at = base + layout.sites.at[i];
    if (std::memcmp(at, wanted, site.length) == 0) continue;
    if (!write_simulation_code(at, wanted, site.length)) {
      log_refusal(refusal_kind::engine, "megalo: VirtualProtect failed at +%x", layout.sites.at[i]);
      return false;
    }
  }
  log_line("megalo: %s (%u sites)", text, static_cast<unsigned>(switch_site_count));
  // A success clears the engine refusal that an earlier failed call left.
  clear_refusal(refusal_kind::engine);
  return true;
}

namespace {

// Each export returns 0 whatever the switch gave; its outcome reaches the caller only through the
// log lines and refusals written.
int megalo_off(void*) {
  refusal_call call("quellix_megalo_off");
  engine_switch(engine_mode_off);
  return 0;
}

int forge_on(void*) {
  refusal_call call("quellix_forge_on");
  engine_switch(engine_mode_forge);
  return 0;
}

int megalo_on(void*) {
  refusal_call call("quellix_megalo_on");
  engine_switch(engine_mode_megalo);
  return 0;
}

}  // namespace

std::string engine_status_line() {
  std::uint8_t* base = simulation_base();
  if (!base) return "engine unavailable the simulation is not loaded";
  char line[256];
  const std::uint64_t size = simulation_image_size(base);
  const simulation_layout layout = simulation_layout_at(base);
  const int refused = first_refused_site(base, size, layout.sites);
  if (refused >= 0) {
    std::snprintf(line, sizeof line, "engine unavailable +%x holds neither the CU4 bytes nor the patch (%s)%s",
                  static_cast<unsigned>(layout.sites.at[refused]), switch_sites[refused].name,
                  layout_entry_source(layout, refused).c_str());
    return line;
  }
  // The code is read as an engine only once every site has passed the check above.
  const engine_reading reading = read_engine_in_place(base, size, layout.sites);
  switch (reading.engine) {
    case engine_in_place::shipped: return "engine shipped";
    case engine_in_place::forge: return "engine forge";
    case engine_in_place::megalo: return "engine megalo";
    case engine_in_place::unreadable: break;
    // A mixed reading names the site that gave it and dumps that site's bytes as hex, two digits a
    // byte.
    case engine_in_place::mixed: {
      const switch_site& site = switch_sites[reading.site];
      const std::uint32_t offset = layout.sites.at[reading.site];
      int n = std::snprintf(line, sizeof line, "engine mixed +%x ", static_cast<unsigned>(offset));
      // The dump stops when snprintf fails (n <= 0) or n reaches 253, leaving room for one more
      // byte and the terminator, so a long site is cut short.
      for (std::uint32_t i = 0; i < site.length && n > 0 && n < static_cast<int>(sizeof line) - 3; ++i) {
        n += std::snprintf(line + n, sizeof line - n, "%02x", base[offset + i]);
      }
      return line;
    }
  }
  // Reached only for an unreadable reading, which breaks out of the switch.
  return "engine unavailable the simulation's image is too small for the switch sites (not CU4)";
}

}  // namespace quellix

// The exports, global and with C linkage: their names are the ones scripts call (exports.txt).
extern "C" int quellix_megalo_off(void* state) { return quellix::megalo_off(state); }
// `state` is passed on, and the handlers do not read it.
extern "C" int quellix_forge_on(void* state) { return quellix::forge_on(state); }
extern "C" int quellix_megalo_on(void* state) { return quellix::megalo_on(state); }
