#pragma once
// The worlds of many containers, scanned a few at a time. A game's pak folder holds about a
// hundred containers and the scan runs while the game waits after a live mount: one container
// after another, reading and walking them kept one core busy for several times as long as
// reading their index bytes takes. Results come back in the order the containers were listed,
// so the table fills exactly as a scan of one container after another would fill it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/container_file.h"
#include "registry/file_reading.h"
#include "registry/world_table.h"

namespace quellix {

// A world the rules accepted, held until its container's turn: its package path lies in the
// job's text at [at, at + path_length), and its short name is the path's tail from
// name_offset. One block of text per container instead of two strings per world.
struct held_world {
  std::uint32_t at;
  std::uint16_t path_length;
  std::uint16_t name_offset;
  std::uint32_t short_name_hash;  // as prepare_world gives them
  std::uint32_t package_path_hash;
};

// Worlds the rules refused because the container's mount point puts them outside the content
// roots (a plugin's content): what tells a modder why a container gives no world.
struct outside_roots {
  std::uint32_t worlds = 0;
  std::u16string mount_point;  // the first such world's; empty when it could not be held
};

struct container_job {
  std::string path;                                   // in: the .utoc file
  file_identity identity;                             // in: as the listing gave it
  container_scan outcome = container_scan::unopened;  // out; in when `reused`
  std::uint32_t error = 0;  // out: the platform's reason when the file did not open or read
  // The container's worlds in the order its walk found them; empty when `walk_again`. Held
  // inside the scan, and after it when `kept`.
  std::vector<held_world> worlds;
  std::vector<char16_t> text;
  outside_roots outside;    // out, from the walk that held the worlds; in when `reused`
  bool walk_again = false;  // too many worlds to hold: walked again when its turn comes
  bool reused = false;      // in: outcome and worlds come from an earlier scan; nothing is read
  bool kept = false;        // out: the worlds are still held, and are those of the whole walk
};

// Where the worlds go, on the thread that called scan_containers_in_order, container by
// container in list order: `add` for each world of a container (in walk order, prepared on the
// thread that found it), then `done`.
// `add` gives false once no further world can change what it builds (a full table that has
// said so): from then on no world is held or handed over, and only `done` is called. Neither
// may throw.
struct container_sink {
  bool (*add)(void* context, const prepared_world& world);
  void (*done)(void* context, const container_job& job);
  void* context;
};

// Scans every job's container for worlds (the walk with world_file_suffix, then make_world) on
// the calling thread and up to `helpers` more threads, and hands each job's worlds to `sink`
// in the order of `jobs`, each as soon as it and every job before it are scanned: the sink
// receives every world the walks report, as a scan of one container after another would. A
// container reporting more worlds than a table can hold (or more than memory allows) is not
// held but walked again on the calling thread when its turn comes, its worlds handed over as
// they are found. A helper that cannot be started leaves its share to the others; with none,
// the calling thread scans every job.
//
// With `keep_bytes`, a job whose outcome comes from the file's bytes (not a failed open or
// read) keeps its worlds after the scan (`kept`), jobs in order, while their held worlds and
// texts take no more than `keep_bytes` in all; then every world of its walk is held, even those
// a full table no longer takes.
void scan_containers_in_order(std::vector<container_job>& jobs, unsigned helpers, const container_sink& sink,
                              std::size_t keep_bytes = 0) noexcept;

// What a job's held worlds take in memory.
std::size_t held_bytes(const container_job& job);

// How many helper threads a scan of `jobs` containers takes when the process may run on
// `cores` cores: a few, since the game keeps running beside the scan, none when there is only
// one container or one core.
unsigned container_scan_helpers(std::size_t jobs, unsigned cores);

// The same for the cores this process may run on (its affinity mask), not the machine's.
unsigned container_scan_helpers(std::size_t jobs);

// The number of cores the process may run on; at least 1.
unsigned usable_cores();

}  // namespace quellix
