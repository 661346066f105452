#include "registry/container_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "registry/world_rules.h"

namespace quellix {
namespace {

constexpr unsigned most_helpers = 3;

struct collecting {
  container_job& job;
  bool out_of_room;
};

// The walk reports through here; nothing may leave it, so a world that cannot be held marks
// the whole container as lost rather than leaving it with a gap.
void keep_world(void* context, std::u16string_view mount_point, std::u16string_view relative_path) noexcept {
  auto* c = static_cast<collecting*>(context);
  world_entry world;
  if (c->out_of_room || make_world(mount_point, relative_path, world) != world_refusal::none) return;
  try {
    c->job.worlds.push_back({world.short_name, world.package_path});
  } catch (const std::bad_alloc&) {
    c->out_of_room = true;
  }
}

void scan_job(container_job& job) noexcept {
  collecting c{job, false};
  job.outcome = scan_container_file(job.path.c_str(), world_file_suffix, keep_world, &c);
  if (c.out_of_room) {
    job.outcome = container_scan::unread;
    job.worlds.clear();
  }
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
  void deliver(container_done_fn done, void* context) noexcept {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      while (!is_scanned(i) && claim_and_scan()) {
      }
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return bool(scanned_[i]); });
      }
      done(context, jobs_[i]);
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

void scan_containers_in_order(std::vector<container_job>& jobs, unsigned helpers, container_done_fn done,
                              void* context) noexcept {
  std::unique_ptr<batch> work;
  try {
    work = std::make_unique<batch>(jobs);
  } catch (const std::bad_alloc&) {
    // Without room for the shared state, one job after another on this thread.
    for (container_job& job : jobs) {
      scan_job(job);
      done(context, job);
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
  work->deliver(done, context);
  for (std::thread& t : threads) t.join();
}

unsigned container_scan_helpers(std::size_t jobs) {
  if (jobs < 2) return 0;
  unsigned cores = std::thread::hardware_concurrency();
  unsigned spare = cores > 1 ? cores - 1 : 0;
  return unsigned(std::min<std::size_t>({spare, most_helpers, jobs - 1}));
}

}  // namespace quellix
