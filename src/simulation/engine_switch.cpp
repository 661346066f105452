#include "simulation/engine_switch.h"

#include <cstdint>
#include <cstring>

#include "bridge/module.h"
#include "simulation/sim_module.h"
#include "simulation/switch_sites.h"

bool engine_switch(int mode) {
  ensure_started();
  const char* text = engine_mode_text(mode);
  if (!text) return false;
  std::uint8_t* base = simulation_base();
  if (!base) {
    log_line("megalo: the simulation DLL is not loaded");
    return false;
  }
  // Every site is checked before the first write, so a refusal leaves the code as it was.
  int refused = first_refused_site(base, simulation_image_size(base));
  if (refused >= 0) {
    log_line("megalo: refused, +%x holds neither the CU4 bytes nor the patch (%s)", switch_sites[refused].offset,
             switch_sites[refused].name);
    return false;
  }
  for (std::size_t i = 0; i < switch_site_count; ++i) {
    const switch_site& site = switch_sites[i];
    std::uint8_t wanted[16];
    wanted_site_bytes(i, mode, wanted);
    std::uint8_t* at = base + site.offset;
    if (std::memcmp(at, wanted, site.length) == 0) continue;
    if (!write_simulation_code(at, wanted, site.length)) {
      log_line("megalo: VirtualProtect failed at +%x", site.offset);
      return false;
    }
  }
  log_line("megalo: %s (%u sites)", text, static_cast<unsigned>(switch_site_count));
  return true;
}

extern "C" int quellix_megalo_off(void*) {
  engine_switch(engine_mode_off);
  return 0;
}

extern "C" int quellix_forge_on(void*) {
  engine_switch(engine_mode_forge);
  return 0;
}

extern "C" int quellix_megalo_on(void*) {
  engine_switch(engine_mode_megalo);
  return 0;
}
