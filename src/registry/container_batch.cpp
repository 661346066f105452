#include "registry/container_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "registry/world_rules.h"
#include "registry/world_table.h"

namespace quellix {
namespace {

constexpr unsigned most_helpers = 3;

// A damaged index can name the same files from every directory, so a walk may report far more
// worlds than the index holds, and up to four containers are held at once. A container that
// reports more worlds than a table can take is not held but walked again when its turn comes,
// its worlds added as they are found.
constexpr std::size_t most_held = std::size_t(world_capacity) + 1;

void give_up_holding(container_job& job) {
  job.walk_again = true;
  std::vector<found_world>().swap(job.worlds);
}

// The walk reports through here; nothing may leave it.
void hold_world(void* context, std::u16string_view mount_point, std::u16string_view relative_path) noexcept {
  auto& job = *static_cast<container_job*>(context);
  world_entry world;
  if (job.walk_again || make_world(mount_point, relative_path, world) != world_refusal::none) return;
  if (job.worlds.size() == most_held) {
    give_up_holding(job);
    return;
  }
  try {
    job.worlds.push_back({world.short_name, world.package_path});
  } catch (const std::bad_alloc&) {
    give_up_holding(job);
  }
}

void scan_job(container_job& job) noexcept {
  job.outcome = scan_container_file(job.path.c_str(), world_file_suffix, hold_world, &job);
}

void add_world(void* context, std::u16string_view mount_point, std::u16string_view relative_path) noexcept {
  world_entry world;
  if (make_world(mount_point, relative_path, world) != world_refusal::none) return;
  const auto* sink = static_cast<const container_sink*>(context);
  sink->add(sink->context, world.short_name, world.package_path);
}

void hand_over(container_job& job, const container_sink& sink) noexcept {
  if (job.walk_again) {
    job.outcome = scan_container_file(job.path.c_str(), world_file_suffix, add_world,
                                      const_cast<container_sink*>(&sink));
  } else {
    for (const found_world& world : job.worlds) sink.add(sink.context, world.short_name, world.package_path);
  }
  sink.done(sink.context, job);
  std::vector<found_world>().swap(job.worlds);  // handed over: not held to the end of the scan
}

class batch {
 public:
  explicit batch(std::vector<container_job>& jobs) : jobs_(jobs), scanned_(jobs.size(), false) {}

  // Scans unclaimed jobs until none is left.
  void help() noexcept {
    while (claim_and_scan()) {
    }
  }

  // Hands the jobs over in order; while the next one is still being scanned elsewhere, this
  // thread scans unclaimed ones rather than wait.
  void deliver(const container_sink& sink) noexcept {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      while (!is_scanned(i) && claim_and_scan()) {
      }
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return bool(scanned_[i]); });
      }
      hand_over(jobs_[i], sink);
    }
  }

 private:
  bool claim_and_scan() noexcept {
    std::size_t i = next_.fetch_add(1);
    if (i >= jobs_.size()) return false;
    scan_job(jobs_[i]);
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
  std::atomic<std::size_t> next_{0};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<bool> scanned_;  // under lock_
};

}  // namespace

void scan_containers_in_order(std::vector<container_job>& jobs, unsigned helpers,
                              const container_sink& sink) noexcept {
  std::unique_ptr<batch> work;
  try {
    work = std::make_unique<batch>(jobs);
  } catch (const std::bad_alloc&) {
    // Without room for the shared state, one container after another on this thread, each
    // walked with its worlds added as they are found.
    for (container_job& job : jobs) {
      job.walk_again = true;
      hand_over(job, sink);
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

unsigned container_scan_helpers(std::size_t jobs) {
  if (jobs < 2) return 0;
  unsigned cores = std::thread::hardware_concurrency();
  unsigned spare = cores > 1 ? cores - 1 : 0;
  return unsigned(std::min<std::size_t>({spare, most_helpers, jobs - 1}));
}

}  // namespace quellix
