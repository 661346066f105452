// Scanning many containers at once hands them back exactly as scanning one after another would:
// in list order, each with its outcome and its worlds in walk order.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "registry/container_batch.h"
#include "registry/world_rules.h"
#include "utoc_writer.h"
#include "walk_log.h"

namespace quellix {
namespace {

struct delivered {
  std::string path;
  container_scan outcome;
  std::vector<std::string> worlds;  // "short name|package path"
};

std::string describe(const found_world& w) { return test::readable(w.short_name) + "|" + test::readable(w.package_path); }

void record(void* context, container_job& job) {
  delivered d{job.path, job.outcome, {}};
  for (const found_world& w : job.worlds) d.worlds.push_back(describe(w));
  static_cast<std::vector<delivered>*>(context)->push_back(d);
}

// What a scan of one container after another gives, from the parts the batch is made of.
void keep(void* context, std::u16string_view mount, std::u16string_view relative) {
  world_entry e;
  if (make_world(mount, relative, e) == world_refusal::none) {
    static_cast<std::vector<std::string>*>(context)->push_back(describe({e.short_name, e.package_path}));
  }
}

class ContainerBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quellix-batch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir_);
    // Containers of 0 to 6 worlds among other files, some sharing worlds with others, one
    // that is not a container and one that is not there.
    for (int c = 0; c < 40; ++c) {
      std::string p = (dir_ / ("c" + std::to_string(c) + ".utoc")).string();
      paths_.push_back(p);
      if (c == 7) continue;  // absent
      if (c == 11) {
        std::FILE* f = std::fopen(p.c_str(), "wb");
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
      test::utoc_fields toc;
      toc.directory_index = index.fields.encode();
      ASSERT_TRUE(toc.write(p));
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::vector<std::string> paths_;
};

TEST_F(ContainerBatch, InListOrderWithTheResultsOfOneContainerAfterAnother) {
  std::vector<delivered> expected;
  for (const std::string& p : paths_) {
    delivered d{p, container_scan::unopened, {}};
    d.outcome = scan_container_file(p.c_str(), world_file_suffix, keep, &d.worlds);
    expected.push_back(d);
  }
  ASSERT_EQ(expected[7].outcome, container_scan::unopened);
  ASSERT_EQ(expected[11].outcome, container_scan::bad_magic);
  ASSERT_EQ(expected[6].worlds.size(), 6u);

  for (unsigned helpers : {0u, 1u, 3u, 8u, 64u}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE("helpers " + std::to_string(helpers));
      std::vector<container_job> jobs;
      for (const std::string& p : paths_) jobs.emplace_back().path = p;
      std::vector<delivered> got;
      scan_containers_in_order(jobs, helpers, record, &got);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].path, expected[i].path);
        EXPECT_EQ(got[i].outcome, expected[i].outcome) << i;
        EXPECT_EQ(got[i].worlds, expected[i].worlds) << i;
      }
    }
  }
}

TEST(ContainerBatchAlone, NoJobsAndHelperCounts) {
  std::vector<container_job> none;
  std::vector<delivered> got;
  scan_containers_in_order(none, 3, record, &got);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(container_scan_helpers(0), 0u);
  EXPECT_EQ(container_scan_helpers(1), 0u);
  EXPECT_LE(container_scan_helpers(2), 1u);
  EXPECT_LE(container_scan_helpers(1000), 3u);
}

}  // namespace
}  // namespace quellix
