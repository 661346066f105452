// A rescan reads only the containers that changed, and must still build exactly the table, the
// per-container counts and the full-table report that a scan reading every container builds.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "registry/container_keep.h"
#include "registry/container_list.h"
#include "tests/registry/temp_folder.h"
#include "tests/registry/utoc_writer.h"
#include "tests/registry/walk_log.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

// What a scan builds that anyone can see: the table in order and the lines the module logs.
struct scan_result {
  std::vector<std::string> entries;
  std::vector<std::string> lines;
  std::size_t read = 0;

  bool operator==(const scan_result& other) const { return entries == other.entries && lines == other.lines; }
};

std::ostream& operator<<(std::ostream& out, const scan_result& r) {
  out << r.entries.size() << " entries:";
  for (const std::string& e : r.entries) out << " " << e;
  out << "\nlines:";
  for (const std::string& l : r.lines) out << "\n  " << l;
  return out;
}

struct recording_sink {
  std::unique_ptr<world_table> table = std::make_unique<world_table>();
  scan_result result;
  int added = 0;
  bool reported_full = false;

  static bool add(void* context, const prepared_world& world) {
    auto* s = static_cast<recording_sink*>(context);
    world_insert outcome = world_table_insert(*s->table, world);
    if (outcome == world_insert::added) ++s->added;
    if (outcome != world_insert::full) return true;
    if (!s->reported_full) s->result.lines.push_back("full at " + test::readable(std::u16string(world.package_path)));
    s->reported_full = true;
    return false;
  }
  static void done(void* context, const container_job& job) {
    auto* s = static_cast<recording_sink*>(context);
    if (s->added > 0) s->result.lines.push_back(fs::path(job.path).filename().string() + ": " + std::to_string(s->added));
    if (job.outside.worlds > 0) {
      s->result.lines.push_back(fs::path(job.path).filename().string() + ": " + std::to_string(job.outside.worlds) +
                                " outside at " + test::readable(job.outside.mount_point));
    }
    s->added = 0;
  }
};

class Rescan : public test::TempFolder {
 public:  // the table of changes below reaches the folder through these
  using TempFolder::path;

  // Lists the folder as the module does and scans it, reading only what `kept` cannot give.
  scan_result scan(kept_containers& kept, unsigned helpers = 0, std::size_t keep_bytes = default_keep_bytes) {
    std::vector<container_job> jobs;
    std::int64_t listed_at = file_clock_now();
    std::vector<std::string> names;
    EXPECT_TRUE(list_containers(dir_.string().c_str(), names));
    for (const std::string& name : names) {
      container_job& job = jobs.emplace_back();
      job.path = path(name);
      job.identity = identify_file(job.path.c_str());
    }
    recording_sink sink;
    sink.result.read =
        rescan_containers(jobs, kept, listed_at, helpers, {recording_sink::add, recording_sink::done, &sink}, keep_bytes);
    for (std::int32_t i = 0; i < sink.table->world_count; ++i) {
      sink.result.entries.push_back(test::readable(sink.table->entries[i].short_name) + "|" +
                                    test::readable(sink.table->entries[i].package_path));
    }
    return sink.result;
  }

  // A scan that reads every container, as if none had been scanned before.
  scan_result full_scan() {
    kept_containers none;
    return scan(none);
  }

  void write(const std::string& name, const std::vector<std::string>& paths) {
    ASSERT_TRUE(test::container_with(paths).write(path(name)));
  }
  void write_bytes(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen(path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Sets the last-write time `seconds` into the past, as a game's installed files have.
  void age(const std::string& name, long seconds) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, {now.tv_sec - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
  }
  long last_write_seconds(const std::string& name) {
    struct stat info;
    EXPECT_EQ(stat(path(name).c_str(), &info), 0);
    return long(info.st_mtim.tv_sec);
  }
  void set_last_write(const std::string& name, long seconds_since_epoch) {
    timespec times[2] = {{0, UTIME_OMIT}, {seconds_since_epoch, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
  }

  // Three containers installed an hour ago: a and c share a world, and each holds other files.
  void lay_out_installed_folder() {
    write("a.utoc", {"Maps/A1.umap", "Maps/Shared.umap", "Maps/A1.uasset"});
    write("c.utoc", {"Maps/C1.umap", "Maps/Shared.umap", "Maps/C2.umap", "Maps/C2.uexp"});
    write("e.utoc", {"Maps/E1.umap", "Maps/_Generated_/E2.umap"});
    age("a.utoc", 3600);
    age("c.utoc", 3500);
    age("e.utoc", 3400);
  }
};

TEST_F(Rescan, EachChangeReadsOnlyWhatChangedAndGivesTheFullScansTable) {
  struct change_case {
    const char* what;
    std::function<void(Rescan&)> change;
    std::size_t read;  // containers the rescan reads
  };
  const change_case cases[] = {
      {"nothing", [](Rescan&) {}, 0},
      {"a container added last", [](Rescan& t) { t.write("g.utoc", {"Maps/G1.umap"}); }, 1},
      // Sorted before the others and holding c's world: first-wins moves to the new one.
      {"a container sorted first, taking a world",
       [](Rescan& t) { t.write("0.utoc", {"Maps/C1.umap", "Maps/Z.umap"}); }, 1},
      {"a container removed", [](Rescan& t) { fs::remove(t.path("c.utoc")); }, 0},
      // The world both held now comes from the later one.
      {"the first holder of a shared world removed", [](Rescan& t) { fs::remove(t.path("a.utoc")); }, 0},
      {"a container renamed", [](Rescan& t) { fs::rename(t.path("e.utoc"), t.path("b.utoc")); }, 1},
      {"rewritten with the same size and a new time",
       [](Rescan& t) {
         t.write("c.utoc", {"Maps/D1.umap", "Maps/Shared.umap", "Maps/D2.umap", "Maps/D2.uexp"});
         t.age("c.utoc", 1800);
       },
       1},
      // The last-write time put back as it was: the status change time still tells.
      {"rewritten with the same size and the same time",
       [](Rescan& t) {
         long before = t.last_write_seconds("c.utoc");
         t.write("c.utoc", {"Maps/D1.umap", "Maps/Shared.umap", "Maps/D2.umap", "Maps/D2.uexp"});
         t.set_last_write("c.utoc", before);
       },
       1},
      {"rewritten with another size",
       [](Rescan& t) {
         t.write("c.utoc", {"Maps/Longer1.umap", "Maps/C2.umap"});
         t.age("c.utoc", 1800);
       },
       1},
      {"replaced by a file that is not a container",
       [](Rescan& t) {
         t.write_bytes("c.utoc", std::string(300, 'x'));
         t.age("c.utoc", 1800);
       },
       1},
      {"truncated", [](Rescan& t) { fs::resize_file(t.path("c.utoc"), fs::file_size(t.path("c.utoc")) / 2); }, 1},
      {"truncated below a header", [](Rescan& t) { fs::resize_file(t.path("a.utoc"), 100); }, 1},
      {"the folder emptied",
       [](Rescan& t) {
         for (const char* name : {"a.utoc", "c.utoc", "e.utoc"}) fs::remove(t.path(name));
       },
       0},
  };
  for (unsigned helpers : {0u, 3u}) {
    for (const change_case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", helpers " + std::to_string(helpers));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      lay_out_installed_folder();
      kept_containers kept;
      scan_result first = scan(kept, helpers);
      EXPECT_EQ(first.read, 3u);
      EXPECT_EQ(first, full_scan());
      c.change(*this);
      scan_result after = scan(kept, helpers);
      EXPECT_EQ(after.read, c.read);
      EXPECT_EQ(after, full_scan());
      // What was just read is kept in turn, unless it was written a moment ago.
      scan_result again = scan(kept, helpers);
      EXPECT_EQ(again, after);
      EXPECT_LE(again.read, c.read);
    }
  }
}

TEST_F(Rescan, FirstWinsFollowsTheListOrder) {
  lay_out_installed_folder();
  kept_containers kept;
  scan_result before = scan(kept);
  EXPECT_EQ(before.lines, (std::vector<std::string>{"a.utoc: 2", "c.utoc: 2", "e.utoc: 1"}));
  write("0.utoc", {"Maps/C1.umap", "Maps/Z.umap"});
  scan_result after = scan(kept);
  EXPECT_EQ(after.lines, (std::vector<std::string>{"0.utoc: 2", "a.utoc: 2", "c.utoc: 1", "e.utoc: 1"}));
  EXPECT_EQ(after.entries.front(), "C1|/Game/Maps/C1");
}

// Changes pile up over many rescans: after each, the kept containers still give the table a full
// scan gives. Containers share worlds, so first-wins moves as they come and go.
TEST_F(Rescan, ManyRescansInARowStayEqualToFullScans) {
  std::mt19937 random(23);
  auto some_worlds = [&] {
    std::vector<std::string> paths;
    for (unsigned n = random() % 5; n > 0; --n) paths.push_back("Maps/W" + std::to_string(random() % 12) + ".umap");
    paths.push_back("Maps/Other" + std::to_string(random() % 3) + ".uasset");
    return paths;
  };
  kept_containers kept;
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    std::string name = "c" + std::to_string(random() % 6) + ".utoc";
    switch (random() % 4) {
      case 0:
      case 1:
        write(name, some_worlds());
        if (random() % 3) age(name, 600 + long(random() % 3000));
        break;
      case 2: fs::remove(path(name)); break;
      case 3:
        if (fs::exists(path(name))) fs::rename(path(name), path("c" + std::to_string(random() % 6) + ".utoc"));
        break;
    }
    EXPECT_EQ(scan(kept, step % 2 ? 3 : 0), full_scan());
  }
}

// A container written within the steps of its time is read again, whatever the listing says.
TEST_F(Rescan, AFileWrittenJustNowIsReadAgain) {
  lay_out_installed_folder();
  write("new.utoc", {"Maps/N1.umap"});
  kept_containers kept;
  EXPECT_EQ(scan(kept).read, 4u);
  EXPECT_EQ(scan(kept).read, 1u);
  age("new.utoc", 60);
  EXPECT_EQ(scan(kept).read, 1u);  // its time changed
  EXPECT_EQ(scan(kept).read, 0u);
}

// What the walk says of worlds outside the content roots (why a plugin's container gives no
// world) comes from a container kept unread as it came from reading it.
TEST_F(Rescan, WorldsOutsideTheContentRootsAreToldAlsoWhenKept) {
  ASSERT_TRUE(test::container_with({"Maps/Plug.umap", "Maps/In.umap", "Maps/x.uasset"},
                                   "../../../Meteorite/Plugins/X/Content/")
                  .write(path("plugin.utoc")));
  write("game.utoc", {"Maps/A.umap"});
  age("plugin.utoc", 60);
  age("game.utoc", 60);
  kept_containers kept;
  const scan_result first = scan(kept);
  EXPECT_EQ(first.read, 2u);
  EXPECT_EQ(first.lines, (std::vector<std::string>{"game.utoc: 1", "plugin.utoc: 2 outside at ../../../Meteorite/Plugins/X/Content/"}))
      << first;
  const scan_result again = scan(kept);
  EXPECT_EQ(again.read, 0u);
  EXPECT_EQ(again, first);
}

// A container that did not open is no fact about its file: it is tried again.
TEST_F(Rescan, AContainerThatCouldNotBeReadIsTriedAgain) {
  std::vector<container_job> jobs(1);
  jobs[0].path = path("gone.utoc");
  jobs[0].identity = {true, 1000, 1, 1, 1};
  kept_containers kept;
  recording_sink sink;
  container_sink to_sink{recording_sink::add, recording_sink::done, &sink};
  EXPECT_EQ(rescan_containers(jobs, kept, file_clock_now(), 0, to_sink), 1u);
  EXPECT_EQ(jobs[0].outcome, container_scan::unopened);
  EXPECT_TRUE(kept.containers.empty());
}

// The table full before and after a change, and the report naming the first world refused.
TEST_F(Rescan, TableFullBeforeAndAfter) {
  std::vector<std::string> many, late;
  for (int i = 0; i < 8000; ++i) many.push_back("Maps/W" + std::to_string(i) + ".umap");
  for (int i = 0; i < 300; ++i) late.push_back("Maps/Late" + std::to_string(i) + ".umap");
  write("b.utoc", many);
  write("c.utoc", late);
  age("b.utoc", 3600);
  age("c.utoc", 3600);
  kept_containers kept;
  scan_result before = scan(kept, 3);
  EXPECT_EQ(before.entries.size(), std::size_t(world_capacity));
  EXPECT_EQ(before.lines, (std::vector<std::string>{"b.utoc: 8000", "full at /Game/Maps/Late192", "c.utoc: 192"}));
  // The worlds c's walk gave past the full table are kept too: a container added before them
  // moves the report.
  write("a.utoc", {"Maps/First.umap", "Maps/W5.umap", "Maps/Second.umap"});
  scan_result after = scan(kept, 3);
  EXPECT_EQ(after.read, 1u);
  EXPECT_EQ(after, full_scan());
  EXPECT_EQ(after.lines[2], "full at /Game/Maps/Late190");
  fs::remove(path("a.utoc"));
  scan_result removed = scan(kept, 3);
  EXPECT_EQ(removed.read, 0u);
  EXPECT_EQ(removed, before);
}

// Kept worlds take no more room than they are given: containers past it, in list order, are
// read again next time, and the table is the same.
TEST_F(Rescan, WhatIsKeptStaysWithinItsRoom) {
  lay_out_installed_folder();
  kept_containers all;
  scan(all);
  ASSERT_EQ(all.containers.size(), 3u);
  std::size_t first_two = 0;
  for (int i = 0; i < 2; ++i) {
    container_job held;
    held.path = all.containers[i].path;
    held.worlds = all.containers[i].worlds;
    held.text = all.containers[i].text;
    first_two += held_bytes(held);
  }
  struct room_case {
    std::size_t bytes, kept, read_again;
  } cases[] = {{0, 0, 3}, {1, 0, 3}, {first_two, 2, 1}, {default_keep_bytes, 3, 0}};
  for (const room_case& c : cases) {
    SCOPED_TRACE(c.bytes);
    kept_containers kept;
    scan(kept, 0, c.bytes);
    EXPECT_EQ(kept.containers.size(), c.kept);
    scan_result again = scan(kept, 0, c.bytes);
    EXPECT_EQ(again.read, c.read_again);
    EXPECT_EQ(again, full_scan());
  }
}

}  // namespace
}  // namespace quellix
