#pragma once
// What a scan keeps of each container for the next one. A live mount adds one small container to
// a folder of hundreds, and the game waits while the registry rescans: opening and reading every
// unchanged container again was most of that wait. A container whose file is provably the one
// read before gives the worlds its walk gave then, in the same order; the table is then built
// from every container in list order exactly as a scan that read them all would build it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "registry/container_batch.h"
#include "registry/world_table.h"

namespace quellix {

// A file written less than this before the listing that saw it (or later) may still change
// within the same step of its last-write time, and a file system's steps go up to two seconds:
// such a container is read again next time, whatever its listing then says.
inline constexpr std::int64_t unsettled_ticks = 2 * 10000000;

struct kept_container {
  std::string path;
  file_identity identity;
  container_scan outcome;
  std::vector<held_world> worlds;  // every world its walk gave, in walk order
  std::vector<char16_t> text;
  outside_roots outside;
};

// The containers of the last scan that can stand in for reading them again, in its list order.
struct kept_containers {
  std::vector<kept_container> containers;
};

// What the kept containers may take in all: no more than the table they fill.
inline constexpr std::size_t default_keep_bytes = sizeof(world_table);

// Scans `jobs` (in list order, each with the identity its listing at `listed_at` gave) into
// `sink` as scan_containers_in_order does, reading only the containers whose identity differs
// from the one kept: new, changed, or not kept. Then `kept` holds what this scan can give the
// next one. Gives how many containers were read.
std::size_t rescan_containers(std::vector<container_job>& jobs, kept_containers& kept, std::int64_t listed_at,
                              unsigned helpers, const container_sink& sink,
                              std::size_t keep_bytes = default_keep_bytes) noexcept;

}  // namespace quellix
