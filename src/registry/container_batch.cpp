#include "registry/container_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "registry/file_reading.h"
#include "registry/world_rules.h"

namespace quellix {
namespace {

constexpr unsigned most_helpers = 3;

// A container that reports more worlds than a table can take is not held but walked again when
// its turn comes, its worlds added as they are found: up to four containers are held at once.
constexpr std::size_t most_held = std::size_t(world_capacity) + 1;

void free_held(container_job& job) {
  std::vector<held_world>().swap(job.worlds);
  std::vector<char16_t>().swap(job.text);
  job.outside = {};
}

void give_up_holding(container_job& job) {
  job.walk_again = true;
  free_held(job);
}

// The mount point of the container being walked, prepared for the rules once: every file of a
// walk has the same. Compared by its text, kept here, since the walk's views last one call.
struct mount_cache {
  char16_t text[toc_text_chars];
  world_mount prepared{};
  bool ready = false;

  world_mount of(std::u16string_view mount_point) {
    if (ready && mount_point.size() == prepared.text.size() &&
        std::memcmp(mount_point.data(), text, mount_point.size() * sizeof(char16_t)) == 0) {
      return prepared;
    }
    if (mount_point.size() >= toc_text_chars) return prepare_world_mount(mount_point);  // not from a walk
    mount_point.copy(text, mount_point.size());
    prepared = prepare_world_mount(std::u16string_view(text, mount_point.size()));
    ready = true;
    return prepared;
  }
};

struct holding {
  container_job* job;
  const std::atomic<bool>* saturated;
  bool keeping;  // worlds are held for later scans too, so a full table does not end the holding
  mount_cache mount;
};

// The walk reports through here; nothing may leave it.
void hold_world(void* context, std::u16string_view mount_point, std::u16string_view relative_path) noexcept {
  auto& h = *static_cast<holding*>(context);
  container_job& job = *h.job;
  if (job.walk_again || (!h.keeping && h.saturated->load(std::memory_order_relaxed))) return;
  world_entry world;
  const world_refusal refusal = make_world(h.mount.of(mount_point), relative_path, world);
  if (refusal == world_refusal::outside_content && job.outside.worlds++ == 0) {
    try {
      job.outside.mount_point.assign(mount_point);
    } catch (const std::bad_alloc&) {
      // Counted; the note names no mount point.
    }
  }
  if (refusal != world_refusal::none) return;
  if (job.worlds.size() == most_held) {
    give_up_holding(job);
    return;
  }
  prepared_world ready = prepare_world(world);
  std::u16string_view path = ready.package_path;
  try {
    std::uint32_t at = std::uint32_t(job.text.size());
    job.text.insert(job.text.end(), path.begin(), path.end());
    job.worlds.push_back({at, std::uint16_t(path.size()), std::uint16_t(path.size() - ready.short_name.size()),
                          ready.short_name_hash, ready.package_path_hash});
  } catch (const std::bad_alloc&) {
    give_up_holding(job);
  }
}

struct streaming {
  const container_sink* sink;
  std::atomic<bool>* saturated;
  mount_cache mount;
};

void add_world(void* context, std::u16string_view mount_point, std::u16string_view relative_path) noexcept {
  auto& s = *static_cast<streaming*>(context);
  if (s.saturated->load(std::memory_order_relaxed)) return;
  world_entry world;
  if (make_world(s.mount.of(mount_point), relative_path, world) != world_refusal::none) return;
  if (!s.sink->add(s.sink->context, prepare_world(world))) *s.saturated = true;
}

// Outcomes that the file's bytes decide, rather than a failed open, read or allocation that
// may go otherwise next time.
bool outcome_of_the_bytes(container_scan outcome) {
  return outcome != container_scan::unopened && outcome != container_scan::unread;
}

void hand_over(container_job& job, const container_sink& sink, std::atomic<bool>& saturated,
               container_scratch& scratch, std::size_t& keep_bytes) noexcept {
  if (saturated) {
    // Nothing more can change the table: the container's worlds are neither copied nor walked.
  } else if (job.walk_again) {
    streaming to_sink{&sink, &saturated, {}};
    job.outcome = scan_container_file(job.path.c_str(), world_file_suffix, add_world, &to_sink, scratch);
    job.error = last_reading_error();
  } else {
    for (const held_world& world : job.worlds) {
      std::u16string_view path(job.text.data() + world.at, world.path_length);
      if (!sink.add(sink.context, {path.substr(world.name_offset), path, world.short_name_hash, world.package_path_hash})) {
        saturated = true;
        break;
      }
    }
  }
  sink.done(sink.context, job);
  std::size_t bytes = held_bytes(job);
  if (!job.walk_again && outcome_of_the_bytes(job.outcome) && bytes <= keep_bytes) {
    keep_bytes -= bytes;
    job.kept = true;
    // Held for as long as the folder stays as it is: without the room growing them left.
    job.worlds.shrink_to_fit();
    job.text.shrink_to_fit();
    return;
  }
  // Handed over: not held to the end of the scan.
  free_held(job);
}

class batch {
 public:
  batch(std::vector<container_job>& jobs, std::size_t keep_bytes)
      : jobs_(jobs), keeping_(keep_bytes > 0), keep_bytes_(keep_bytes), scanned_(jobs.size(), false) {}

  // Scans unclaimed jobs until none is left.
  void help() noexcept {
    container_scratch scratch;
    while (claim_and_scan(scratch)) {
    }
  }

  // Hands the jobs over in order; while the next one is still being scanned elsewhere, this
  // thread scans unclaimed ones rather than wait.
  void deliver(const container_sink& sink) noexcept {
    container_scratch scratch;
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      while (!is_scanned(i) && claim_and_scan(scratch)) {
      }
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return bool(scanned_[i]); });
      }
      hand_over(jobs_[i], sink, saturated_, scratch, keep_bytes_);
    }
  }

 private:
  // The index bytes go into the thread's own scratch block, reused from container to container.
  bool claim_and_scan(container_scratch& scratch) noexcept {
    std::size_t i = next_.fetch_add(1);
    if (i >= jobs_.size()) return false;
    container_job& job = jobs_[i];
    if (!job.reused) {
      holding h{&job, &saturated_, keeping_, {}};
      job.outcome = scan_container_file(job.path.c_str(), world_file_suffix, hold_world, &h, scratch);
      job.error = last_reading_error();
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      scanned_[i] = true;
    }
    changed_.notify_all();
    return true;
  }

  bool is_scanned(std::size_t i) {
    std::lock_guard<std::mutex> hold(lock_);
    return scanned_[i];
  }

  std::vector<container_job>& jobs_;
  const bool keeping_;
  std::size_t keep_bytes_;  // what the jobs not yet handed over may still keep: deliver's alone
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> saturated_{false};  // the sink takes no more worlds
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<bool> scanned_;  // under lock_
};

}  // namespace

void scan_containers_in_order(std::vector<container_job>& jobs, unsigned helpers, const container_sink& sink,
                              std::size_t keep_bytes) noexcept {
  std::unique_ptr<batch> work;
  try {
    work = std::make_unique<batch>(jobs, keep_bytes);
  } catch (const std::bad_alloc&) {
    // Without room for the shared state, one container after another on this thread, each
    // walked with its worlds added as they are found (and none kept), or handed over from
    // what an earlier scan kept.
    std::atomic<bool> saturated{false};
    container_scratch scratch;
    std::size_t keep_none = 0;
    for (container_job& job : jobs) {
      job.walk_again = !job.reused;
      hand_over(job, sink, saturated, scratch, keep_none);
    }
    return;
  }
  std::vector<std::thread> threads;
  for (unsigned h = 0; h < helpers; ++h) {
    try {
      threads.emplace_back([&work] { work->help(); });
    } catch (...) {
      break;  // no thread (or no room to keep it): the others and this thread do its share
    }
  }
  work->deliver(sink);
  for (std::thread& t : threads) t.join();
}

std::size_t held_bytes(const container_job& job) {
  return job.worlds.size() * sizeof(held_world) + job.text.size() * sizeof(char16_t) + job.path.size() +
         job.outside.mount_point.size() * sizeof(char16_t) + sizeof(container_job);
}

unsigned container_scan_helpers(std::size_t jobs, unsigned cores) {
  if (jobs < 2 || cores < 2) return 0;
  return unsigned(std::min<std::size_t>({cores - 1, most_helpers, jobs - 1}));
}

unsigned container_scan_helpers(std::size_t jobs) { return container_scan_helpers(jobs, usable_cores()); }

}  // namespace quellix
