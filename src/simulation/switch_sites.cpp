/*
 * Keeps the table of eight code sites with their shipped and patched bytes, turns an engine mode
 * into the bytes each site should hold, and reads the bytes in place back into a mode. Site 0
 * keeps its shipped bytes except one engine-number byte, while each other site is wholly shipped
 * or wholly patched, and site 7 is patched in every mode. first_refused_site requires each site to
 * lie in the image and hold a known state.
 */
#include "simulation/switch_sites.h"

#include <cstring>
#include <initializer_list>

namespace quellix {

// Only the first length bytes of shipped and patch are used; the rest are zero.
const switch_site switch_sites[switch_site_count] = {
    {0xF6DB, 6, {0x41, 0xB8, 0x03, 0x00, 0x00, 0x00}, {0x41, 0xB8, 0x02, 0x00, 0x00, 0x00},
     "map load asks for the Megalo engine"},
    {0x55AF56, 10, {0x48, 0xB8, 0xE0, 0x13, 0x18, 0x00, 0x08, 0x00, 0x00, 0x00},
     {0x48, 0xB8, 0xE0, 0x13, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00}, "session readiness: map variant not required"},
    {0x55E8C7, 2, {0x74, 0x31}, {0x74, 0x34}, "options builder: no map variant is not a failure"},
    {0x45B1A3, 10, {0x48, 0xB8, 0xE0, 0x13, 0x18, 0x00, 0x08, 0x00, 0x00, 0x00},
     {0x48, 0xB8, 0xE0, 0x13, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00}, "in-game parameter check: map variant not required"},
    {0x2AD2E2, 2, {0x74, 0x36}, {0xEB, 0x36}, "zone-set switch: map variant kept"},
    {0x3F8A8D, 15, {0x48, 0x8D, 0x95, 0x08, 0x50, 0x00, 0x00, 0x48, 0x8B, 0xCB, 0xE8, 0x74, 0x69, 0x35, 0x00},
     {0xC7, 0x85, 0x08, 0x50, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0xB0, 0x01, 0x0F, 0x1F, 0x00},
     "variant file reader: size from the buffer, not the closed handle"},
    {0x209B5E, 2, {0x74, 0x33}, {0x74, 0x2E}, "game start: a client runs the round reset (variant decode)"},
    {0xEF18, 6, {0x0F, 0x85, 0x0D, 0x05, 0x00, 0x00}, {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
     "exit event: honoured in a multiplayer game"},
};

namespace {

// Site 0 loads the engine number as its third byte: 3 shipped, 1 sandbox, 2 Megalo.
constexpr std::size_t engine_number_site = 0;
constexpr std::size_t engine_number_byte = 2;
// Site 7 keeps its patch in every mode, off included.
constexpr std::size_t exit_event_site = 7;

}  // namespace

const char* engine_mode_text(int mode) {
  switch (mode) {
    case engine_mode_off: return "off: shipped bytes";
    case engine_mode_forge: return "FORGE: the next map load starts the sandbox engine";
    case engine_mode_megalo: return "ON: the next map load starts the Megalo engine";
    default: return nullptr;
  }
}

// Example: megalo at site 0 copies the six shipped bytes and sets out[2] to 2; off at site 2
// copies its shipped bytes, yet site 7 still gets its patch.
void wanted_site_bytes(std::size_t index, int mode, std::uint8_t out[16]) {
  const switch_site& site = switch_sites[index];
  if (index == engine_number_site) {
    std::memcpy(out, site.shipped, site.length);
    if (mode == engine_mode_forge) out[engine_number_byte] = 1;
    if (mode == engine_mode_megalo) out[engine_number_byte] = 2;
    return;
  }
  bool patched = index == exit_event_site || mode != engine_mode_off;
  std::memcpy(out, patched ? site.patch : site.shipped, site.length);
}

bool site_passes(std::size_t index, const std::uint8_t* in_place) {
  const switch_site& site = switch_sites[index];
  if (index == engine_number_site) {
    std::uint8_t expected[16];
    std::memcpy(expected, site.shipped, site.length);
    for (std::uint8_t number : {1, 2, 3}) {
      expected[engine_number_byte] = number;
      if (std::memcmp(in_place, expected, site.length) == 0) return true;
    }
    return false;
  }
  return std::memcmp(in_place, site.shipped, site.length) == 0 || std::memcmp(in_place, site.patch, site.length) == 0;
}

site_offsets cu4_site_offsets() {
  site_offsets out{};
  for (std::size_t i = 0; i < switch_site_count; ++i) out.at[i] = switch_sites[i].offset;
  return out;
}

int first_refused_site(const std::uint8_t* base, std::uint64_t image_size, const site_offsets& sites) {
  for (std::size_t i = 0; i < switch_site_count; ++i) {
    const std::uint32_t offset = sites.at[i];
    // Widened to 64 bits so an offset near the top of the 32-bit range plus the length cannot
    // wrap; the bounds test comes first, so no byte outside the image is compared.
    if (std::uint64_t{offset} + switch_sites[i].length > image_size || !site_passes(i, base + offset)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

engine_reading read_engine_in_place(const std::uint8_t* base, std::uint64_t image_size, const site_offsets& sites) {
  for (std::size_t i = 0; i < switch_site_count; ++i) {
    // Every site is bounds-checked before any is read, so no comparison below reaches past the
    // image, though site 7 is never compared.
    if (std::uint64_t{sites.at[i]} + switch_sites[i].length > image_size) {
      return {engine_in_place::unreadable, static_cast<int>(i)};
    }
  }
  const struct {
    int mode;
    engine_in_place engine;
  } modes[] = {{engine_mode_off, engine_in_place::shipped},
               {engine_mode_forge, engine_in_place::forge},
               {engine_mode_megalo, engine_in_place::megalo}};
  // Only site 0's engine number picks the mode; a mismatch among sites 1 to 6 then reports mixed
  // at that site instead of trying another mode.
  for (const auto& m : modes) {
    std::uint8_t wanted[16];
    wanted_site_bytes(engine_number_site, m.mode, wanted);
    const switch_site& choice = switch_sites[engine_number_site];
    if (std::memcmp(base + sites.at[engine_number_site], wanted, choice.length) != 0) continue;
    for (std::size_t i = 1; i < exit_event_site; ++i) {
      wanted_site_bytes(i, m.mode, wanted);
      if (std::memcmp(base + sites.at[i], wanted, switch_sites[i].length) != 0) {
        return {engine_in_place::mixed, static_cast<int>(i)};
      }
    }
    return {m.engine, -1};
  }
  // None of the three engine numbers is in place at site 0.
  return {engine_in_place::mixed, static_cast<int>(engine_number_site)};
}

}  // namespace quellix
