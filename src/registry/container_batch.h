#pragma once
// The worlds of many containers, scanned a few at a time. A game's pak folder holds about a
// hundred containers and the scan runs while the game waits after a live mount: one container
// after another, reading and walking them kept one core busy for several times as long as
// reading their index bytes takes. Results come back in the order the containers were listed,
// so the table fills exactly as a scan of one container after another would fill it.

#include <cstddef>
#include <string>
#include <vector>

#include "registry/container_file.h"

namespace quellix {

// A file the world rules accepted: its short name and its engine package path.
struct found_world {
  std::u16string short_name;
  std::u16string package_path;
};

struct container_job {
  std::string path;                                   // in: the .utoc file
  container_scan outcome = container_scan::unopened;  // out
  std::vector<found_world> worlds;                    // out: in the order the walk found them
};

// Receives a scanned job on the thread that called scan_containers_in_order.
using container_done_fn = void (*)(void* context, container_job& job);

// Scans every job's container for worlds (the walk with world_file_suffix, then make_world) on
// the calling thread and up to `helpers` more threads, and hands each job to `done` in the
// order of `jobs`, each as soon as it and every job before it are scanned. A helper that
// cannot be started leaves its share to the others; with none, the calling thread scans
// every job itself. A job whose worlds could not be held is handed over as `unread`, without
// worlds.
void scan_containers_in_order(std::vector<container_job>& jobs, unsigned helpers, container_done_fn done,
                              void* context) noexcept;

// How many helper threads a scan of `jobs` containers takes: a few, since the game keeps
// running beside the scan, and none when there is only one container.
unsigned container_scan_helpers(std::size_t jobs);

}  // namespace quellix
