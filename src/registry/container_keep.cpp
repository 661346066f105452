#include "registry/container_keep.h"

#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quellix {
namespace {

// Gives each job the kept container of its path, when the file is still the one that was read.
void reuse_kept(std::vector<container_job>& jobs, kept_containers& kept) {
  std::unordered_map<std::string_view, kept_container*> by_path;
  by_path.reserve(kept.containers.size());
  for (kept_container& k : kept.containers) by_path.emplace(k.path, &k);
  for (container_job& job : jobs) {
    auto found = by_path.find(job.path);
    if (found == by_path.end() || !same_file_state(found->second->identity, job.identity)) continue;
    kept_container& k = *found->second;
    job.outcome = k.outcome;
    job.worlds = std::move(k.worlds);
    job.text = std::move(k.text);
    job.outside = std::move(k.outside);
    job.reused = true;
    by_path.erase(found);  // a path listed twice is read the second time
  }
}

bool settled(const file_identity& identity, std::int64_t listed_at) {
  return identity.known && identity.last_write < listed_at - unsettled_ticks;
}

}  // namespace

std::size_t rescan_containers(std::vector<container_job>& jobs, kept_containers& kept, std::int64_t listed_at,
                              unsigned helpers, const container_sink& sink, std::size_t keep_bytes) noexcept {
  try {
    reuse_kept(jobs, kept);
  } catch (const std::bad_alloc&) {
    // Whatever was taken stands; the rest is read.
  }
  // What no job took belongs to containers gone or changed.
  kept.containers.clear();
  std::size_t read = 0;
  for (const container_job& job : jobs) read += job.reused ? 0 : 1;
  // Helpers only for containers to read: a thread started for one new container costs more
  // than it saves.
  scan_containers_in_order(jobs, container_scan_helpers(read, helpers + 1), sink, keep_bytes);
  try {
    for (container_job& job : jobs) {
      if (!job.kept || !settled(job.identity, listed_at)) continue;
      kept.containers.push_back({job.path, job.identity, job.outcome, std::move(job.worlds), std::move(job.text),
                                 std::move(job.outside)});
    }
  } catch (const std::bad_alloc&) {
    kept.containers.clear();  // the next scan reads everything
  }
  return read;
}

}  // namespace quellix
