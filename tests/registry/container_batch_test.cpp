// Scanning many containers at once must fill a world table exactly as scanning one container
// after another does: containers in list order, each with its outcome, worlds in walk order,
// and without holding a damaged container's endless reports in memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "registry/container_batch.h"
#include "registry/world_rules.h"
#include "registry/world_table.h"
#include "tests/registry/temp_folder.h"
#include "tests/registry/utoc_writer.h"
#include "tests/registry/walk_log.h"

namespace quellix {
namespace {

struct delivered {
  std::string path;
  container_scan outcome;
  std::size_t held;  // worlds the job held when handed over
  bool walked_again;
  std::vector<std::string> added;  // "short name|package path", as the sink received them
};

struct recording {
  std::unique_ptr<world_table> table = std::make_unique<world_table>();
  std::vector<delivered> containers;
  std::vector<std::string> pending;
  std::size_t handed = 0;  // worlds the sink received in all

  static bool add(void* context, const prepared_world& world) {
    auto* r = static_cast<recording*>(context);
    r->pending.push_back(test::readable(std::u16string(world.short_name)) + "|" +
                         test::readable(std::u16string(world.package_path)));
    ++r->handed;
    // Prepared on another thread and held until now, the world is what preparing it here gives.
    prepared_world here = prepare_world(world.short_name, world.package_path);
    EXPECT_TRUE(here.short_name == world.short_name && here.package_path == world.package_path &&
                here.short_name_hash == world.short_name_hash && here.package_path_hash == world.package_path_hash)
        << r->pending.back();
    return world_table_insert(*r->table, world) != world_insert::full;
  }
  static void done(void* context, const container_job& job) {
    auto* r = static_cast<recording*>(context);
    r->containers.push_back({job.path, job.outcome, job.worlds.size(), job.walk_again, std::move(r->pending)});
    r->pending.clear();
  }
};

// The table a scan of one container after another builds, every report added as it comes.
struct one_after_another {
  std::unique_ptr<world_table> table = std::make_unique<world_table>();
  std::vector<container_scan> outcomes;

  static void add(void* context, std::u16string_view mount, std::u16string_view relative) {
    world_entry e;
    if (make_world(mount, relative, e) == world_refusal::none) {
      world_table_insert(*static_cast<one_after_another*>(context)->table, e);
    }
  }
  explicit one_after_another(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) outcomes.push_back(scan_container_file(p.c_str(), world_file_suffix, add, this));
  }
};

std::vector<std::string> entries(const world_table& t) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < t.world_count; ++i) {
    out.push_back(test::readable(t.entries[i].short_name) + "|" + test::readable(t.entries[i].package_path));
  }
  return out;
}

class ContainerBatch : public test::TempFolder {
 protected:
  void write(const std::string& name, const test::directory_index_fields& index) {
    test::utoc_fields toc;
    toc.directory_index = index.encode();
    ASSERT_TRUE(toc.write(path(name)));
  }

  // Scans `paths` with several helper counts and compares each result with one container
  // after another; gives the last scan's record.
  recording expect_as_one_after_another(const std::vector<std::string>& paths) {
    one_after_another reference(paths);
    recording last;
    for (unsigned helpers : {0u, 1u, 3u, 8u}) {
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("helpers " + std::to_string(helpers));
        std::vector<container_job> jobs;
        for (const std::string& p : paths) jobs.emplace_back().path = p;
        recording r;
        scan_containers_in_order(jobs, helpers, {recording::add, recording::done, &r});
        EXPECT_EQ(entries(*r.table), entries(*reference.table));
        EXPECT_EQ(r.containers.size(), paths.size());
        for (std::size_t i = 0; i < r.containers.size() && i < paths.size(); ++i) {
          EXPECT_EQ(r.containers[i].path, paths[i]);
          EXPECT_EQ(r.containers[i].outcome, reference.outcomes[i]) << paths[i];
          EXPECT_LE(r.containers[i].held, std::size_t(world_capacity) + 1) << paths[i];
        }
        last = std::move(r);
      }
    }
    return last;
  }

};

TEST_F(ContainerBatch, FolderOfSmallContainersInListOrder) {
  // Containers of 0 to 6 worlds among other files, sharing worlds with each other, one that is
  // not a container and one that is not there.
  std::vector<std::string> paths;
  for (int c = 0; c < 40; ++c) {
    std::string name = "c" + std::to_string(c) + ".utoc";
    paths.push_back(path(name));
    if (c == 7) continue;  // absent
    if (c == 11) {
      std::FILE* f = std::fopen(path(name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs(std::string(200, 'x').c_str(), f);
      std::fclose(f);
      continue;
    }
    test::index_from_paths index;
    for (int k = 0; k < c % 7; ++k) {
      index.add("Maps/Set" + std::to_string(k % 3) + "/W" + std::to_string((c * 5 + k) % 23) + ".umap");
      index.add("Maps/Set" + std::to_string(k % 3) + "/W" + std::to_string(k) + ".uasset");
    }
    index.add("Maps/_Generated_/G" + std::to_string(c) + ".umap");
    write(name, index.fields);
  }
  recording r = expect_as_one_after_another(paths);
  EXPECT_EQ(r.containers[7].outcome, container_scan::unopened);
  EXPECT_EQ(r.containers[11].outcome, container_scan::bad_magic);
  EXPECT_EQ(r.containers[6].added.size(), 6u);
  EXPECT_GT(r.table->world_count, 20);
}

TEST_F(ContainerBatch, DamagedAndOversizedContainersAreNotHeldWhole) {
  // Every directory of a damaged index starts the same chain of files: the chain is followed
  // once.
  test::directory_index_fields shared;
  std::uint32_t world_name = shared.add_string(test::toc_text::narrow("A_Fairly_Long_World_Name.umap"));
  std::uint32_t other_name = shared.add_string(test::toc_text::narrow("B_World.umap"));
  const std::uint32_t dirs = 300, files = 300;
  shared.directories.push_back({test::none, 1, test::none, test::none});
  for (std::uint32_t d = 1; d < dirs; ++d) {
    shared.directories.push_back({test::none, test::none, d + 1 < dirs ? d + 1 : test::none, 0});
  }
  for (std::uint32_t f = 0; f < files; ++f) {
    shared.files.push_back({f == files - 1 ? other_name : world_name, f + 1 < files ? f + 1 : test::none});
  }
  write("shared.utoc", shared);

  // More distinct worlds than a table holds, after a container whose worlds it repeats: the
  // table fills with the first new ones, in walk order.
  test::index_from_paths first, oversized, last;
  for (int i = 0; i < 8000; ++i) first.add("Maps/A/W" + std::to_string(i) + ".umap");
  for (int i = 0; i < 8000; ++i) oversized.add("Maps/A/w" + std::to_string(i) + ".umap");
  for (int i = 0; i < 300; ++i) oversized.add("Maps/B/X" + std::to_string(i) + ".umap");
  last.add("Maps/C/Late.umap");
  write("first.utoc", first.fields);
  write("oversized.utoc", oversized.fields);
  write("last.utoc", last.fields);

  recording r = expect_as_one_after_another(
      {path("shared.utoc"), path("first.utoc"), path("oversized.utoc"), path("last.utoc")});
  EXPECT_FALSE(r.containers[0].walked_again);
  EXPECT_EQ(r.containers[0].added.size(), std::size_t(files));
  EXPECT_TRUE(r.containers[2].walked_again);
  EXPECT_EQ(r.table->world_count, world_capacity);
  EXPECT_EQ(test::readable(r.table->entries[world_capacity - 1].short_name), "X189");
  // The table said it was full at X190: nothing after it was handed over, the last container
  // included.
  EXPECT_EQ(r.containers[2].added.back(), "X190|/Game/Maps/B/X190");
  EXPECT_TRUE(r.containers[3].added.empty());
  EXPECT_EQ(r.handed, files + 8000 + 8000 + 191);
}

TEST(ContainerBatchAlone, NoJobsAndHelperCounts) {
  std::vector<container_job> none;
  recording r;
  scan_containers_in_order(none, 3, {recording::add, recording::done, &r});
  EXPECT_TRUE(r.containers.empty());
  EXPECT_EQ(container_scan_helpers(0), 0u);
  EXPECT_EQ(container_scan_helpers(1), 0u);
  EXPECT_LE(container_scan_helpers(2), 1u);
  EXPECT_LE(container_scan_helpers(1000), 3u);
  // Helpers come from the cores the process may use: none on one core, one beside the scan on two.
  struct helper_case {
    std::size_t jobs;
    unsigned cores, helpers;
  } cases[] = {{100, 1, 0}, {100, 2, 1}, {100, 4, 3}, {100, 64, 3}, {2, 8, 1}, {1, 8, 0}, {0, 8, 0}};
  for (const helper_case& c : cases) EXPECT_EQ(container_scan_helpers(c.jobs, c.cores), c.helpers);
  EXPECT_GE(usable_cores(), 1u);
}

}  // namespace
}  // namespace quellix
