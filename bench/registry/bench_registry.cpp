// World registry benchmarks, each beside the baseline it replaces:
//   lookup/hashed vs lookup/linear        one short-name lookup in a full table of 8192 worlds
//   build/hashed vs build/linear          8192 inserts with duplicate checks into an empty table
//   scan/containers vs scan/raw_index_read
//                                         a synthetic game-sized pak folder (100 containers,
//                                         300000 files, 3000 worlds, 64 MiB of entry records
//                                         before each index) against only reading the bytes of
//                                         its directory indexes, on as many threads as the scan
//                                         takes here (wall time, helpers included);
//   scan/containers_one_thread vs scan/raw_index_read_one_thread
//                                         the same on one thread each;
//   scan/raw_header_and_index_read(_one_thread)
//                                         the reads no scan can do without: each container's
//                                         size and 144-byte header as well as its index bytes;
//   walk/shared_chain vs walk/tree        a damaged 1 MB index whose directories all start one
//                                         chain of worlds against a well-formed index of the
//                                         same size; scan/whole_files shows what reading every
//                                         file whole would cost.
//   big/N/full_scan, big/N/rescan_added, big/N/rescan_rewritten, big/N/rescan_removed vs
//   big/N/raw_read                        a big game's pak folder (big_game_folder.h) with N
//                                         content chunks: a scan that reads every container,
//                                         the rescans after a mod's small pak is added, rewritten
//                                         at the same size or removed (reading only what changed),
//                                         and only reading the header and index bytes of every
//                                         container on as many threads as the scan takes.
// Figures are meant to be read from interleaved repetitions (./run bench does that), as min
// and median, since these machines are shared; the ratios of each figure to its baseline are
// printed after the table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "bench/registry/big_game_folder.h"
#include "registry/container_batch.h"
#include "registry/container_keep.h"
#include "registry/container_list.h"
#include "registry/toc_index.h"
#include "registry/world_rules.h"
#include "registry/world_table.h"
#include "tests/registry/utoc_writer.h"

namespace {

using namespace quellix;
namespace fs = std::filesystem;

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

world_entry make_entry(int i) {
  std::string name = "M" + std::to_string(i % 97) + "_Level_" + std::to_string(i);
  std::string path = "/Game/Maps/Campaign/Region" + std::to_string(i % 40) + "/" + name;
  world_entry e{};
  widen(name).copy(e.short_name, name.size());
  widen(path).copy(e.package_path, path.size());
  return e;
}

const std::vector<world_entry>& entries() {
  static const std::vector<world_entry> all = [] {
    std::vector<world_entry> v;
    for (int i = 0; i < world_capacity; ++i) v.push_back(make_entry(i));
    return v;
  }();
  return all;
}

world_table& full_table() {
  static std::unique_ptr<world_table> t = [] {
    auto table = std::make_unique<world_table>();
    for (const world_entry& e : entries()) world_table_insert(*table, e);
    return table;
  }();
  return *t;
}

// Names spread over the whole table in mixed case, one in 16 absent.
const std::vector<std::u16string>& queries() {
  static const std::vector<std::u16string> q = [] {
    std::mt19937 random(7);
    std::vector<std::u16string> v;
    for (int i = 0; i < 1024; ++i) {
      std::u16string name = entries()[random() % world_capacity].short_name;
      if (i % 16 == 0) name += u"_missing";
      for (char16_t& c : name) {
        if (random() % 2 && c >= u'a' && c <= u'z') c = char16_t(c - 32);
      }
      v.push_back(name);
    }
    return v;
  }();
  return q;
}

template <auto find>
void lookup(benchmark::State& state) {
  const world_table& t = full_table();
  const auto& q = queries();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(t, q[i++ & 1023]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(lookup<world_table_find>)->Name("lookup/hashed");
BENCHMARK(lookup<world_table_find_linear>)->Name("lookup/linear");

void build_hashed(benchmark::State& state) {
  auto t = std::make_unique<world_table>();
  for (auto _ : state) {
    world_table_clear(*t);
    for (const world_entry& e : entries()) world_table_insert(*t, e);
    benchmark::DoNotOptimize(t->world_count);
  }
  state.SetItemsProcessed(state.iterations() * world_capacity);
}
BENCHMARK(build_hashed)->Name("build/hashed")->Unit(benchmark::kMillisecond);

// The table as it was kept before the indexes: a pass over the entries for every duplicate check.
void build_linear(benchmark::State& state) {
  auto t = std::make_unique<world_table>();
  for (auto _ : state) {
    t->world_count = 0;
    for (const world_entry& e : entries()) {
      if (world_table_has_path_linear(*t, e.package_path) || t->world_count >= world_capacity) continue;
      t->entries[t->world_count++] = e;
    }
    benchmark::DoNotOptimize(t->world_count);
  }
  state.SetItemsProcessed(state.iterations() * world_capacity);
}
BENCHMARK(build_linear)->Name("build/linear")->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the pak folder

constexpr int containers = 100;
constexpr int files_per_container = 3000;
constexpr int worlds_per_container = 30;
constexpr std::uint64_t entry_region_bytes = std::uint64_t(64) << 20;

struct pak_folder {
  fs::path dir;
  struct index_place {
    std::string path;
    std::uint64_t offset;
    std::uint32_t size;
  };
  std::vector<index_place> indexes;

  pak_folder() {
    dir = fs::temp_directory_path() / ("quellix-bench-registry-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    for (int c = 0; c < containers; ++c) {
      test::index_from_paths index;
      for (int f = 0; f < files_per_container; ++f) {
        bool world = f % (files_per_container / worlds_per_container) == 0;
        std::string path = "Content" + std::to_string(c) + "/Region" + std::to_string(f % 12) + "/Set" +
                           std::to_string(f % 7) + "/Asset_" + std::to_string(c) + "_" + std::to_string(f) +
                           (world ? ".umap" : (f % 2 ? ".uasset" : ".uexp"));
        index.add(path);
      }
      test::utoc_fields toc;
      toc.entry_count = std::uint32_t(entry_region_bytes / 22);
      toc.directory_index = index.fields.encode();
      std::string path = (dir / ("pakchunk" + std::to_string(c) + "-Windows.utoc")).string();
      if (!toc.write(path, /*sparse=*/true)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
      indexes.push_back({path, toc.index_offset(), std::uint32_t(toc.directory_index.size())});
    }
  }
  ~pak_folder() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

pak_folder* folder = nullptr;

bool add_world(void* context, const prepared_world& world) {
  return world_table_insert(*static_cast<world_table*>(context), world) != world_insert::full;
}
void container_done(void*, const container_job&) {}

// The module's scan: list the folder, scan the containers (with the module's helper threads, or
// on one thread), insert their worlds in order.
void scan_folder(benchmark::State& state, bool helpers) {
  auto t = std::make_unique<world_table>();
  std::string dir = folder->dir.string();
  std::vector<std::string> names;
  std::vector<container_job> jobs;
  for (auto _ : state) {
    world_table_clear(*t);
    list_containers(dir.c_str(), names);
    jobs.clear();
    for (const std::string& name : names) jobs.emplace_back().path = dir + "/" + name;
    scan_containers_in_order(jobs, helpers ? container_scan_helpers(jobs.size()) : 0,
                             {add_world, container_done, t.get()});
  }
  if (t->world_count != containers * worlds_per_container) state.SkipWithError("unexpected world count");
  state.counters["worlds"] = t->world_count;
  state.counters["files"] = containers * files_per_container;
  state.counters["helpers"] = helpers ? container_scan_helpers(containers) : 0;
}
void scan_containers(benchmark::State& state) { scan_folder(state, true); }
void scan_containers_one_thread(benchmark::State& state) { scan_folder(state, false); }

// The machines these run on are shared: with repetitions, the fastest one is the figure
// least disturbed by other work, for a figure and its baseline alike.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(scan_containers)->Name("scan/containers")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
BENCHMARK(scan_containers_one_thread)->Name("scan/containers_one_thread")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// Reading only the index bytes of every container: on as many threads as the scan it is set
// beside (the calling thread and its helpers, each taking the next unread container), or on one.
// With `header`, also what a scan must read to find the index: the file's size and its header.
void read_indexes(benchmark::State& state, unsigned threads, bool header = false) {
  auto read_from = [header](std::atomic<std::size_t>& next, std::atomic<bool>& failed) {
    std::vector<unsigned char> buffer;
    for (std::size_t i; (i = next.fetch_add(1)) < folder->indexes.size();) {
      const pak_folder::index_place& p = folder->indexes[i];
      std::FILE* f = std::fopen(p.path.c_str(), "rb");
      if (f) std::setvbuf(f, nullptr, _IONBF, 0);
      struct stat info;
      unsigned char first[144];
      bool ok = f && (!header || (fstat(fileno(f), &info) == 0 && std::fread(first, 1, sizeof first, f) == sizeof first));
      buffer.resize(p.size);
      ok = ok && fseeko(f, off_t(p.offset), SEEK_SET) == 0 && std::fread(buffer.data(), 1, p.size, f) == p.size;
      if (f) std::fclose(f);
      if (!ok) failed = true;
      benchmark::DoNotOptimize(buffer.data());
    }
  };
  for (auto _ : state) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> helpers;
    for (unsigned h = 1; h < threads; ++h) helpers.emplace_back(read_from, std::ref(next), std::ref(failed));
    read_from(next, failed);
    for (std::thread& t : helpers) t.join();
    if (failed) state.SkipWithError("read failed");
  }
  std::uint64_t bytes = 0;
  for (const auto& p : folder->indexes) bytes += p.size;
  state.counters["index_bytes"] = double(bytes);
  state.counters["threads"] = threads;
}
void raw_index_read(benchmark::State& state) { read_indexes(state, container_scan_helpers(containers) + 1); }
void raw_index_read_one_thread(benchmark::State& state) { read_indexes(state, 1); }
BENCHMARK(raw_index_read)->Name("scan/raw_index_read")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
BENCHMARK(raw_index_read_one_thread)->Name("scan/raw_index_read_one_thread")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
void raw_header_and_index_read(benchmark::State& state) { read_indexes(state, container_scan_helpers(containers) + 1, true); }
void raw_header_and_index_read_one_thread(benchmark::State& state) { read_indexes(state, 1, true); }
BENCHMARK(raw_header_and_index_read)->Name("scan/raw_header_and_index_read")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
BENCHMARK(raw_header_and_index_read_one_thread)->Name("scan/raw_header_and_index_read_one_thread")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// The least a scan of the folder can do on one thread, written from the container format alone
// and trusting every byte: read each header and index, step through the strings noting which
// end in ".umap", give each file its directory by following every chain, and put the path of
// each world together for the same rules and table as the scan (files in index order rather
// than the walk's). No check that a damaged index needs. With `whole` false, only what no scan
// can skip: the reads, the step through every string and a look at every file's name (no world
// is made): a floor under any scan.
void least_scan(benchmark::State& state, bool whole) {
  auto t = std::make_unique<world_table>();
  std::vector<unsigned char> bytes;
  std::vector<std::uint32_t> name_at, owner, parent;
  std::vector<unsigned char> is_world;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  for (auto _ : state) {
    world_table_clear(*t);
    for (const pak_folder::index_place& p : folder->indexes) {
      int fd = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC);
      unsigned char header[144];
      bytes.resize(p.size);
      bool ok = fd >= 0 && ::pread(fd, header, sizeof header, 0) == sizeof header &&
                ::pread(fd, bytes.data(), p.size, off_t(p.offset)) == ssize_t(p.size);
      if (fd >= 0) ::close(fd);
      if (!ok) {
        state.SkipWithError("read failed");
        return;
      }
      std::size_t at = 0;
      // A text of n 8-bit characters, the last of which may be its terminating zero.
      auto text_at = [&](std::size_t string_at) {
        std::uint32_t length = u32(string_at);
        const char* chars = reinterpret_cast<const char*>(bytes.data() + string_at + 4);
        return std::string_view(chars, length - (length > 0 && chars[length - 1] == 0));
      };
      std::string_view mount_text = text_at(at);
      std::u16string mount(mount_text.begin(), mount_text.end());
      at += 4 + std::size_t(u32(at));
      std::uint32_t dirs = u32(at);
      std::size_t dir_at = at + 4;
      at = dir_at + std::size_t(dirs) * 16;
      std::uint32_t files = u32(at);
      std::size_t file_at = at + 4;
      at = file_at + std::size_t(files) * 12;
      std::uint32_t strings = u32(at);
      at += 4;
      name_at.resize(strings);
      is_world.resize(strings);
      for (std::uint32_t i = 0; i < strings; ++i) {
        name_at[i] = std::uint32_t(at);
        is_world[i] = text_at(at).ends_with(".umap");
        at += 4 + u32(at);
      }
      if (!whole) {
        std::size_t named_worlds = 0;
        for (std::uint32_t f = 0; f < files; ++f) named_worlds += is_world[u32(file_at + f * 12)];
        benchmark::DoNotOptimize(named_worlds);
        continue;
      }
      owner.assign(files, test::none);
      parent.assign(dirs, test::none);
      for (std::uint32_t d = 0; d < dirs; ++d) {
        for (std::uint32_t f = u32(dir_at + d * 16 + 12); f != test::none; f = u32(file_at + f * 12 + 4)) owner[f] = d;
        for (std::uint32_t c = u32(dir_at + d * 16 + 4); c != test::none; c = u32(dir_at + c * 16 + 8)) parent[c] = d;
      }
      for (std::uint32_t f = 0; f < files; ++f) {
        std::uint32_t name = u32(file_at + f * 12);
        if (!is_world[name] || owner[f] == test::none) continue;
        std::string path(text_at(name_at[name]));
        for (std::uint32_t d = owner[f]; d != test::none; d = parent[d]) {
          std::uint32_t own = u32(dir_at + d * 16);
          if (own != test::none) path = std::string(text_at(name_at[own])) + "/" + path;
        }
        world_entry world;
        if (make_world(mount, std::u16string(path.begin(), path.end()), world) == world_refusal::none) {
          world_table_insert(*t, world);
        }
      }
    }
  }
  if (whole && t->world_count != containers * worlds_per_container) state.SkipWithError("unexpected world count");
  state.counters["worlds"] = t->world_count;
}
void least_scan_one_thread(benchmark::State& state) { least_scan(state, true); }
void scan_floor_one_thread(benchmark::State& state) { least_scan(state, false); }
BENCHMARK(scan_floor_one_thread)->Name("scan/floor_one_thread")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
BENCHMARK(least_scan_one_thread)->Name("scan/least_scan_one_thread")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// ---------------------------------------------------------------- a damaged index

// 15000 directories and 22000 worlds, about 1 MB: in `shared`, every directory starts the one
// chain of all the files (and it loops back); otherwise each directory has a chain of its own.
test::bytes index_of_chains(bool shared) {
  constexpr std::uint32_t directories = 15000, files = 22000;
  test::directory_index_fields f;
  std::vector<bool> starts_a_chain(files + 1, false);
  starts_a_chain[files] = true;
  for (std::uint32_t d = 0; d < directories; ++d) {
    std::uint32_t name = d == 0 ? test::none : f.add_string(test::toc_text::narrow("D" + std::to_string(d)));
    std::uint32_t first = shared ? 0 : std::uint32_t(std::uint64_t(d) * files / directories);
    starts_a_chain[first] = true;
    f.directories.push_back({name, d == 0 ? 1 : test::none, d > 0 && d + 1 < directories ? d + 1 : test::none, first});
  }
  for (std::uint32_t i = 0; i < files; ++i) {
    std::uint32_t next = shared ? (i + 1) % files : (starts_a_chain[i + 1] ? test::none : i + 1);
    f.files.push_back({f.add_string(test::toc_text::narrow("W" + std::to_string(i) + ".umap")), next});
  }
  return f.encode();
}

void count_file(void* context, std::u16string_view, std::u16string_view) { ++*static_cast<std::size_t*>(context); }

void walk_chains(benchmark::State& state, bool shared) {
  static const test::bytes indexes[2] = {index_of_chains(false), index_of_chains(true)};
  const test::bytes& index = indexes[shared];
  std::size_t reported = 0;
  for (auto _ : state) {
    reported = 0;
    walk_directory_index(index.data(), index.size(), world_file_suffix, count_file, &reported);
  }
  state.counters["index_bytes"] = double(index.size());
  state.counters["reported"] = double(reported);
}
void walk_shared_chain(benchmark::State& state) { walk_chains(state, true); }
void walk_tree(benchmark::State& state) { walk_chains(state, false); }
BENCHMARK(walk_shared_chain)->Name("walk/shared_chain")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(walk_tree)->Name("walk/tree")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The walks of the pak folder's 100 indexes, held in memory and each copied into one block
// before its walk, as a read would put it there: what the scan does beyond reading them, before
// the world rules and the table, against only the copies. The reference walk reads names one
// length after another and follows every chain.
enum class walk_kind { none, fast, reference };
void walk_folder(benchmark::State& state, walk_kind kind) {
  static const std::vector<test::bytes> held = [] {
    std::vector<test::bytes> all;
    for (const pak_folder::index_place& p : folder->indexes) {
      test::bytes bytes(p.size);
      std::FILE* f = std::fopen(p.path.c_str(), "rb");
      if (!f || fseeko(f, off_t(p.offset), SEEK_SET) != 0 || std::fread(bytes.data(), 1, p.size, f) != p.size) bytes.clear();
      if (f) std::fclose(f);
      all.push_back(std::move(bytes));
    }
    return all;
  }();
  std::size_t reported = 0;
  test::bytes block;
  for (auto _ : state) {
    reported = 0;
    for (const test::bytes& index : held) {
      block.assign(index.begin(), index.end());
      benchmark::DoNotOptimize(block.data());
      if (kind == walk_kind::none) continue;
      (kind == walk_kind::reference ? walk_directory_index_by_chains : walk_directory_index)(
          block.data(), block.size(), world_file_suffix, count_file, &reported);
    }
  }
  if (kind != walk_kind::none && reported != containers * worlds_per_container) {
    state.SkipWithError("unexpected report count");
  }
}
void walk_folder_indexes(benchmark::State& state) { walk_folder(state, walk_kind::fast); }
void walk_folder_indexes_reference(benchmark::State& state) { walk_folder(state, walk_kind::reference); }
void copy_folder_indexes(benchmark::State& state) { walk_folder(state, walk_kind::none); }
BENCHMARK(walk_folder_indexes)->Name("walk/folder_indexes")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(walk_folder_indexes_reference)->Name("walk/folder_indexes_reference")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(copy_folder_indexes)->Name("walk/folder_indexes_copy_only")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// ---------------------------------------------------------------- a big game's folder

struct big_game {
  int chunks;
  fs::path dir;
  bench::big_game_folder written;
  kept_containers kept;
  std::unique_ptr<world_table> table = std::make_unique<world_table>();
  int mod_variant = 1;
};

std::vector<std::unique_ptr<big_game>> big_games;

// What the module does for a rescan: list the folder with each container's identity, read the
// containers that changed, build the table.
std::size_t rescan_big(big_game& g) {
  world_table_clear(*g.table);
  std::int64_t listed_at = file_clock_now();
  std::vector<std::string> names;
  list_containers(g.dir.string().c_str(), names);
  std::vector<container_job> jobs;
  for (const std::string& name : names) {
    container_job& job = jobs.emplace_back();
    job.path = (g.dir / name).string();
    job.identity = identify_file(job.path.c_str());
  }
  return rescan_containers(jobs, g.kept, listed_at, container_scan_helpers(jobs.size()),
                           {add_world, container_done, g.table.get()});
}

std::string mod_path(const big_game& g) { return (g.dir / bench::mod_pak_name).string(); }

// Writes the mod's pak in its next variant (same size), its time an hour back and a second
// later each time, as a file that changed and has settled.
bool write_mod(big_game& g) {
  test::bytes bytes = bench::mod_pak(g.mod_variant);
  std::FILE* f = std::fopen(mod_path(g).c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) std::fclose(f);
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {now, {now.tv_sec - 3600 + g.mod_variant % 1000, 0}};
  ok = ok && utimensat(AT_FDCWD, mod_path(g).c_str(), times, 0) == 0;
  g.mod_variant = g.mod_variant % 8 + 1;
  return ok;
}

enum class big_step { full_scan, rescan_added, rescan_rewritten, rescan_removed };

void big_game_step(benchmark::State& state, big_game* g, big_step step) {
  std::size_t expected_read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bool ok = true;
    switch (step) {
      case big_step::full_scan:
        g->kept = {};
        expected_read = g->written.containers.size() + (fs::exists(mod_path(*g)) ? 1 : 0);
        break;
      case big_step::rescan_added:
        fs::remove(mod_path(*g));
        rescan_big(*g);
        ok = write_mod(*g);
        expected_read = 1;
        break;
      case big_step::rescan_rewritten:
        if (!fs::exists(mod_path(*g))) ok = write_mod(*g);
        rescan_big(*g);
        ok = ok && write_mod(*g);
        expected_read = 1;
        break;
      case big_step::rescan_removed:
        ok = write_mod(*g);
        rescan_big(*g);
        fs::remove(mod_path(*g));
        expected_read = 0;
        break;
    }
    if (!ok) {
      state.SkipWithError("cannot write the mod's pak");
      break;
    }
    state.ResumeTiming();
    std::size_t read = rescan_big(*g);
    if (read != expected_read) {
      state.SkipWithError(("read " + std::to_string(read) + " containers, not " + std::to_string(expected_read)).c_str());
      break;
    }
  }
  state.counters["containers"] = double(g->written.containers.size());
  state.counters["worlds"] = g->table->world_count;
}

// Reading the header and the index bytes of every container, on as many threads as the scan.
void big_game_raw_read(benchmark::State& state, big_game* g) {
  std::vector<std::string> paths;
  std::vector<pak_folder::index_place> places;
  for (const bench::written_container& c : g->written.containers) {
    places.push_back({(g->dir / c.name).string(), c.index_offset, c.index_size});
  }
  unsigned threads = container_scan_helpers(places.size()) + 1;
  for (auto _ : state) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto read_from = [&] {
      std::vector<unsigned char> buffer;
      for (std::size_t i; (i = next.fetch_add(1)) < places.size();) {
        int fd = ::open(places[i].path.c_str(), O_RDONLY | O_CLOEXEC);
        unsigned char header[144];
        buffer.resize(places[i].size);
        bool ok = fd >= 0 && ::pread(fd, header, sizeof header, 0) == sizeof header &&
                  ::pread(fd, buffer.data(), places[i].size, off_t(places[i].offset)) == ssize_t(places[i].size);
        if (fd >= 0) ::close(fd);
        if (!ok) failed = true;
        benchmark::DoNotOptimize(buffer.data());
      }
    };
    std::vector<std::thread> helpers;
    for (unsigned h = 1; h < threads; ++h) helpers.emplace_back(read_from);
    read_from();
    for (std::thread& t : helpers) t.join();
    if (failed) state.SkipWithError("read failed");
  }
  state.counters["threads"] = threads;
}

void register_big_games(const fs::path& root) {
  for (int chunks : {50, 100, 200}) {
    auto g = std::make_unique<big_game>();
    g->chunks = chunks;
    g->dir = root / ("big" + std::to_string(chunks));
    fs::create_directories(g->dir);
    if (!bench::write_big_game_folder(g->dir.string(), chunks, g->written)) {
      std::fprintf(stderr, "cannot write %s\n", g->dir.string().c_str());
      continue;
    }
    big_games.push_back(std::move(g));
  }
  // A container written less than two seconds before a listing is read again by the next scan:
  // the folder is given the time to settle, as an installed game's has.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (auto& owned : big_games) {
    big_game* g = owned.get();
    std::string prefix = "big/" + std::to_string(g->chunks) + "/";
    auto add = [&](const char* name, auto&& fn) {
      benchmark::RegisterBenchmark((prefix + name).c_str(), fn)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->ComputeStatistics("min", fastest);
    };
    add("full_scan", [g](benchmark::State& s) { big_game_step(s, g, big_step::full_scan); });
    add("rescan_added", [g](benchmark::State& s) { big_game_step(s, g, big_step::rescan_added); });
    add("rescan_rewritten", [g](benchmark::State& s) { big_game_step(s, g, big_step::rescan_rewritten); });
    add("rescan_removed", [g](benchmark::State& s) { big_game_step(s, g, big_step::rescan_removed); });
    add("raw_read", [g](benchmark::State& s) { big_game_raw_read(s, g); });
  }
}

// ---------------------------------------------------------------- ratios

// The table as google benchmark prints it, then each figure divided by its baseline, min by
// min and median by median.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string statistic = run.run_type == Run::RT_Aggregate ? run.aggregate_name : "one";
      times_[run.run_name.function_name][statistic] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"lookup/linear", "lookup/hashed"},
        {"build/linear", "build/hashed"},
        {"scan/containers", "scan/raw_index_read"},
        {"scan/containers_one_thread", "scan/raw_index_read_one_thread"},
        {"scan/least_scan_one_thread", "scan/raw_index_read_one_thread"},
        {"scan/containers_one_thread", "scan/least_scan_one_thread"},
        {"scan/floor_one_thread", "scan/raw_index_read_one_thread"},
        {"scan/containers_one_thread", "scan/floor_one_thread"},
        {"walk/shared_chain", "walk/tree"},
    };
    for (int chunks : {50, 100, 200}) {
      std::string p = "big/" + std::to_string(chunks) + "/";
      pairs.push_back({p + "full_scan", p + "raw_read"});
      for (const char* step : {"rescan_added", "rescan_rewritten", "rescan_removed"}) {
        pairs.push_back({p + step, p + "full_scan"});
        pairs.push_back({p + step, p + "raw_read"});
      }
    }
    std::printf("\nratios (figure / baseline):\n");
    for (const auto& [figure, baseline] : pairs) {
      auto f = times_.find(figure), b = times_.find(baseline);
      if (f == times_.end() || b == times_.end()) continue;
      std::string line = "  " + figure + " / " + baseline + ":";
      for (const char* statistic : {"min", "median", "one"}) {
        auto ft = f->second.find(statistic), bt = b->second.find(statistic);
        if (ft == f->second.end() || bt == b->second.end() || bt->second <= 0) continue;
        char part[96];
        std::snprintf(part, sizeof part, "  %s %.4g / %.4g = %.3fx", statistic, ft->second, bt->second,
                      ft->second / bt->second);
        line += part;
      }
      std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

void whole_files(benchmark::State& state) {
  std::vector<unsigned char> buffer;
  for (auto _ : state) {
    for (const pak_folder::index_place& p : folder->indexes) {
      std::FILE* f = std::fopen(p.path.c_str(), "rb");
      if (!f) continue;
      fseeko(f, 0, SEEK_END);
      buffer.resize(std::size_t(ftello(f)));
      fseeko(f, 0, SEEK_SET);
      benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
      std::fclose(f);
    }
  }
}
BENCHMARK(whole_files)->Name("scan/whole_files")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  pak_folder generated;
  folder = &generated;
  register_big_games(generated.dir);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
