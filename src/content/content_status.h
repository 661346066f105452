// What this process has done to the engine's content through the module, for the status reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quellix {

// Paks mounted through the module and not unmounted since, in mount order, each by its path as
// the engine got it (whole, reduced as Windows reduces paths; UTF-8), with the worlds the last
// scan indexed from the container beside each, and why it gives none when that is known.
struct mounted_pak {
  std::string path;
  std::int32_t worlds;
  std::string note;
};
std::vector<mounted_pak> mounted_paks();

// For the paks the mount that asked for table `table` added and that are still mounted, one line
// each whose container gives no world, saying why: "PATH: NOTE\n". Known once that table (or a
// later one) is live: the index worker's scan finds it.
std::string mount_notes(std::uint32_t table);

// Scenarios added in this process and not removed: the code, the row it was cloned from, its
// index in the campaign list now (-1 when the list no longer holds it, or no longer looks like
// one), and the warning its add answered ("" for none). Without `read_indexes` the campaign list
// is not read and every index is -1.
struct added_scenario {
  std::string code;
  std::string source;
  std::int32_t index;
  std::string warning;
};
std::vector<added_scenario> added_scenarios(bool read_indexes = true);

}  // namespace quellix
