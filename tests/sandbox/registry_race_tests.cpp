// Mounts, unmounts and rescans from three threads at once (as the game thread, a loader's async
// thread and a key bind would make them) while the index worker scans and eight engine threads
// look worlds up. Each thread owns two mod paks, so it knows which of their worlds the engine
// can load: once its call has answered, an unmounted pak's world never resolves; once the table
// the reply names is published, a mounted pak's world does. Every few rounds all threads stop,
// and the table must then equal what a fresh scan of what the engine has mounted gives.
//
// The run lasts QUELLIX_RACE_SECONDS seconds (4 by default; ./run bench runs a minute).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "exports/handler_table.h"
#include "host/module.h"
#include "sandbox/engine/content.h"
#include "sandbox/engine/registry.h"
#include "tests/registry/utoc_writer.h"
#include "tests/sandbox/index_wait.h"
#include "tests/sandbox/sandbox_test.h"

namespace quellix {
namespace {

using quellix::test::container_with;

constexpr int racing_threads = 3;
constexpr int paks_each = 2;

void write_container(const std::string& path, const std::vector<std::string>& files) {
  auto bytes = container_with(files).encode();
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// One handler call at a time, as quellix_map_call allows; the rescan export needs no such turn.
std::mutex handler_turn;

std::string handler_call(const char* name, const std::string& request) {
  std::lock_guard hold(handler_turn);
  return run_handler(*find_handler(name), request);
}

std::uint32_t table_in(const std::string& reply) {
  const std::size_t at = reply.find(" indexing table ");
  return at == std::string::npos ? 0 : std::uint32_t(std::strtoul(reply.c_str() + at + 16, nullptr, 10));
}

int race_seconds() {
  const char* text = std::getenv("QUELLIX_RACE_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 4;
}

SANDBOX_CHILD(mounts_race) {
  ensure_started();
  const std::string paks = paks_dir();
  // The pak folder holds this test's containers alone.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((paks + "*.utoc").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do remove_file(paks + found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
  }
  write_container(paks + "base.utoc", {"Maps/Arena.umap", "Maps/Canyon.umap"});
  const std::string mods = beside_exe("RaceMods\\");
  CreateDirectoryA(mods.c_str(), nullptr);
  struct mod_pak {
    std::string pak;
    std::wstring world;
    std::string package;
    bool mounted = false;  // changed only by its owner
  };
  std::vector<mod_pak> owned[racing_threads];
  for (int t = 0; t < racing_threads; ++t) {
    for (int k = 0; k < paks_each; ++k) {
      const std::string name = "Race" + std::to_string(t) + "_" + std::to_string(k);
      // One of each thread's paks lies in the pak folder, the other in the mod's own folder.
      const std::string folder = k == 0 ? paks : mods;
      write_file(folder + name + ".pak", "pak");
      write_container(folder + name + ".utoc", {"Mods/" + name + "/" + name + "World.umap"});
      owned[t].push_back({folder + name + ".pak", wide(name + "World"), "/Game/Mods/" + name + "/" + name + "World"});
    }
  }
  open_index();
  // The pak folder's race paks are mounted at the start, as the game mounts its own.
  for (int t = 0; t < racing_threads; ++t) {
    const std::string reply = handler_call("quellix_mount_paks", owned[t][0].pak + "\n");
    if (reply.rfind("ok 1", 0) != 0) return std::printf("first mount: %s\n", reply.c_str()), 1;
    owned[t][0].mounted = true;
  }
  settle_index();

  std::atomic<bool> stop{false};
  std::atomic<long> lookups{0}, faults{0};
  std::mutex report_lock;
  auto fault = [&](const std::string& what) {
    std::lock_guard hold(report_lock);
    if (faults++ < 20) std::printf("%s\n", what.c_str());
  };
  // Engine threads: the shipped worlds of the base container always resolve.
  std::vector<std::thread> engine_threads;
  for (int e = 0; e < 8; ++e) {
    engine_threads.emplace_back([&, e] {
      for (int i = e; !stop; ++i) {
        const wchar_t* name = i % 2 ? L"Arena" : L"Canyon";
        if (sandbox_lookup_package(name) != std::wstring(L"/Game/Maps/") + name) fault("base world missed");
        ++lookups;
      }
    });
  }

  // Every so often all racers meet: with no call in flight and the index settled, the table
  // must be what a scan of the engine's mounts gives.
  std::atomic<int> checks{0};
  auto check_settled = [&]() noexcept {
    if (!settle_index()) fault("the index did not settle");
    std::map<std::string, std::string> expected{{"Arena", "/Game/Maps/Arena"}, {"Canyon", "/Game/Maps/Canyon"}};
    for (const auto& list : owned) {
      for (const mod_pak& p : list) {
        if (p.mounted) expected[narrow(p.world)] = p.package;
      }
    }
    std::map<std::string, std::string> table;
    quellix::world_entry entry;
    for (std::int32_t i = 0; world_entry_at(i, &entry); ++i) {
      std::u16string name(entry.short_name), path(entry.package_path);
      table[std::string(name.begin(), name.end())] = std::string(path.begin(), path.end());
    }
    if (table != expected) {
      std::string seen;
      for (const auto& [name, path] : table) seen += " " + name;
      fault("settled table differs from the mounts:" + seen);
    }
    ++checks;
  };
  std::barrier meet(racing_threads, check_settled);

  const ULONGLONG until = GetTickCount64() + ULONGLONG(race_seconds()) * 1000;
  std::atomic<long> operations{0};
  std::vector<std::thread> racers;
  for (int t = 0; t < racing_threads; ++t) {
    racers.emplace_back([&, t] {
      std::mt19937 random(20261217u + unsigned(t));
      for (int round = 0;; ++round) {
        if (GetTickCount64() >= until) {
          meet.arrive_and_drop();  // the others' meetings go on without this thread
          return;
        }
        if (round % 16 == 15) meet.arrive_and_wait();
        const int choice = int(random() % 5);
        if (choice == 4) {
          quellix_map_registry_rescan(nullptr);
          ++operations;
          continue;
        }
        mod_pak& p = owned[t][std::size_t(choice % paks_each)];
        const bool mount = !p.mounted;
        const std::string reply = mount ? handler_call("quellix_mount_paks", p.pak + "\n")
                                        : handler_call("quellix_unmount_paks", p.pak + "\n");
        ++operations;
        if (reply.rfind(mount ? "ok 1 indexing table " : "ok 1 1 indexing table ", 0) != 0) {
          fault("reply: " + reply);
          continue;
        }
        p.mounted = mount;
        const std::wstring answer = sandbox_lookup_package(p.world);
        // Unmounted: forgotten from the moment the call answered.
        if (!mount && !answer.empty()) fault("an unmounted pak's world resolved: " + narrow(p.world));
        // Mounted: known once the table the reply names is published, never before half of it.
        if (mount && (!wait_for_table(table_in(reply), 60000) || sandbox_lookup_package(p.world) != wide(p.package))) {
          fault("a mounted pak's world is not known once its table is published: " + narrow(p.world));
        }
      }
    });
  }
  for (auto& r : racers) r.join();
  check_settled();
  stop = true;
  for (auto& e : engine_threads) e.join();
  // The folder as other tests expect it: none of this test's containers left.
  remove_file(paks + "base.utoc");
  for (const auto& list : owned) {
    for (const mod_pak& p : list) {
      remove_file(p.pak);
      remove_file(p.pak.substr(0, p.pak.size() - 4) + ".utoc");
    }
  }
  RemoveDirectoryA(mods.c_str());
  std::printf("race: %d s, %ld operations, %d settled checks, %ld lookups, %ld faults\n", race_seconds(),
              operations.load(), checks.load(), lookups.load(), faults.load());
  return faults == 0 && checks > 1 && operations > 0 ? 0 : 1;
}

TEST(Registry, MountsUnmountsAndRescansFromThreeThreadsKeepTheTableRight) {
  child_result child = run_child("mounts_race");
  EXPECT_EQ(child.status, 0) << child.output;
  std::printf("%s", child.output.c_str());
}

}  // namespace
}  // namespace quellix
