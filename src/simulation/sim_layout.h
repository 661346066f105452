// Where the parts of the simulation this module changes lie in the module that is loaded: CU4's
// offsets, or those a simulation record of the records file gives for another build. Which one
// is decided by the bytes in place, never by a name or a version.
#pragma once

#include <cstdint>
#include <string>

#include "records/record_file.h"
#include "simulation/switch_sites.h"

namespace quellix {

struct simulation_layout {
  site_offsets sites;
  std::uint32_t data_root;
  std::uint32_t reload_folder;
  std::uint32_t variant_name;
  std::uint32_t armor_call_word;
  int record_line;  // of the record's "simulation" line; 0 for CU4's own offsets
  int entry_lines[simulation_entry_count];
  char record_name[record_name_max + 1];
};

// The layout of the simulation loaded at `base`: CU4's when its eight sites hold CU4's bytes or
// the patch there; else that of the first simulation record of the records file whose entries
// resolve in this module and whose sites hold them; else CU4's, whose refusals say why not. The
// file is read and its signatures searched once per module and look of the file; refused
// records are logged then, each with its file, line and entry.
simulation_layout simulation_layout_at(const std::uint8_t* base);

// The status reply's line of where the loaded simulation's layout comes from: "engine_record
// built-in" (CU4's own offsets hold CU4's bytes), "engine_record quellix_builds.txt:LINE" (a
// simulation record serves it) or "engine_record none"; empty when the simulation is not loaded.
std::string simulation_record_status_line();

// Where an entry of the layout came from, for refusals: " [quellix_builds.txt:LINE: ENTRY]" for a
// record's, empty for CU4's own.
std::string layout_entry_source(const simulation_layout& layout, int entry);

}  // namespace quellix
