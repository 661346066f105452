// What finding a build record by signature costs the first export call that needs the engine:
// the eleven signatures quellix-signatures makes, searched over a 96 MiB code section of
// instruction-like bytes one after the other (each its own pass) and all in one pass, against the
// floor of any search, one pass of memchr over the same bytes. Then what the first call that
// needs the build costs its thread (often the game thread): the one-pass search made on it, as
// before the module began the search at load; or, with the search begun at load on a thread of
// its own as the module now does, the call once the search has ended, and the call that comes
// while it still runs (it waits a frame's time at most, then is refused).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/pattern.h"

namespace {

using namespace quellix;

constexpr std::size_t code_size = 96u << 20;

// Snippets of the kind a compiler emits most (prologues, moves, calls, RIP-relative loads,
// padding), picked at random; 0xD6 never occurs, so the floor's memchr reads every byte.
const std::vector<std::vector<std::uint8_t>> snippets = {
    {0x48, 0x89, 0x5C, 0x24, 0x08}, {0x57}, {0x48, 0x83, 0xEC, 0x20}, {0x48, 0x8B, 0xD9}, {0xE8, 0x11, 0x22, 0x33, 0x00},
    {0x48, 0x8B, 0x05, 0x44, 0x55, 0x66, 0x00}, {0x48, 0x85, 0xC0}, {0x74, 0x12}, {0x48, 0x83, 0xC4, 0x20}, {0xC3},
    {0xCC, 0xCC, 0xCC}, {0x40, 0x53}, {0x48, 0x8D, 0x0D, 0x10, 0x20, 0x30, 0x00}, {0x0F, 0xB6, 0xC0}, {0x33, 0xC0},
    {0x48, 0x89, 0x74, 0x24, 0x10}, {0x5B}, {0x5F}, {0xFF, 0x50, 0x28}, {0x41, 0xB8, 0x01, 0x00, 0x00, 0x00},
};

const char* const signatures[] = {
    "48 83 EC 48 E8 ?? ?? ?? ?? 48 83 C4 48",
    "48 85 C9 74 0E 48 83 EC 28",
    "48 89 5C 24 08 57 48 83 EC 20 48 8B FA",
    "40 53 48 83 EC 20 48 8B D9 E8",
    "48 8B 05 ?? ?? ?? ?? 48 85 C0 74 10",
    "48 89 5C 24 10 48 89 74 24 18 57 48 83 EC 20 E8",
    "48 8B 05 ?? ?? ?? ?? 48 85 C0 74 0A",
    "48 89 5C 24 08 57 48 83 EC 30",
    "48 8B 0D ?? ?? ?? ?? 48 85 C9 74 06",
    "48 83 EC 58 E8 ?? ?? ?? ?? 48 85 C0",
    "48 89 5C 24 08 48 89 6C 24 10",
};

std::vector<std::uint8_t>& code() {
  static std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out;
    out.reserve(code_size + 64);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    while (out.size() < code_size) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const auto& s = snippets[state % snippets.size()];
      out.insert(out.end(), s.begin(), s.end());
    }
    out.resize(code_size);
    return out;
  }();
  return bytes;
}

std::vector<byte_pattern> patterns() {
  std::vector<byte_pattern> out;
  for (const char* text : signatures) {
    byte_pattern p;
    std::string reason;
    if (!parse_pattern(text, &p, &reason)) std::abort();
    out.push_back(p);
  }
  return out;
}

void eleven_signatures(benchmark::State& state) {
  const std::vector<byte_pattern> all = patterns();
  const auto& bytes = code();
  for (auto _ : state) {
    std::size_t found = 0;
    for (const byte_pattern& p : all) {
      std::size_t first = 0;
      found += find_pattern(bytes.data(), bytes.size(), p, 2, &first);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size() * all.size()));
}
BENCHMARK(eleven_signatures)->Name("signatures/eleven")->Unit(benchmark::kMillisecond);

void eleven_in_one_pass(benchmark::State& state) {
  const std::vector<byte_pattern> all = patterns();
  std::vector<const byte_pattern*> each;
  for (const byte_pattern& p : all) each.push_back(&p);
  const auto& bytes = code();
  for (auto _ : state) {
    std::size_t found = 0;
    for (const pattern_hits& h : find_patterns(bytes.data(), bytes.size(), each, 2)) found += h.count;
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size() * all.size()));
}
BENCHMARK(eleven_in_one_pass)->Name("signatures/eleven_one_pass")->Unit(benchmark::kMillisecond);

std::size_t search_all(const std::vector<const byte_pattern*>& each, std::size_t size = code_size) {
  std::size_t found = 0;
  for (const pattern_hits& h : find_patterns(code().data(), size, each, 2)) found += h.count;
  return found;
}

// The simulation's search, when its CU4 offsets do not hold CU4's bytes: over its code, which
// lies below the variant name field at 0x152A7C0, so at most this much.
void one_pass_simulation_sized(benchmark::State& state) {
  const std::vector<byte_pattern> all = patterns();
  std::vector<const byte_pattern*> each;
  for (const byte_pattern& p : all) each.push_back(&p);
  for (auto _ : state) benchmark::DoNotOptimize(search_all(each, 0x152A7C0));
}
BENCHMARK(one_pass_simulation_sized)->Name("signatures/one_pass_simulation_sized")->Unit(benchmark::kMillisecond);

// The selection as the module makes it: a search begun on a thread of its own, published once
// ended; a call waits for it a frame's time at most (the module's wait), then is refused.
struct selection_at_load {
  std::atomic<std::size_t> selected{0};  // 0 while the search runs
  std::mutex lock;
  std::condition_variable ended;
  std::thread search;

  explicit selection_at_load(const std::vector<const byte_pattern*>& each)
      : search([this, &each] {
          const std::size_t found = search_all(each) + 1;
          std::lock_guard<std::mutex> hold(lock);
          selected.store(found, std::memory_order_release);
          ended.notify_all();
        }) {}
  ~selection_at_load() { search.join(); }

  std::size_t first_call() {
    if (std::size_t s = selected.load(std::memory_order_acquire)) return s;
    std::unique_lock<std::mutex> hold(lock);
    ended.wait_for(hold, std::chrono::milliseconds(16), [this] { return selected.load() != 0; });
    return selected.load();  // 0: refused, "still being matched"
  }
};

std::vector<const byte_pattern*> pointers(const std::vector<byte_pattern>& all) {
  std::vector<const byte_pattern*> each;
  for (const byte_pattern& p : all) each.push_back(&p);
  return each;
}

void first_call_searching(benchmark::State& state) {
  const std::vector<byte_pattern> all = patterns();
  const auto each = pointers(all);
  for (auto _ : state) benchmark::DoNotOptimize(search_all(each));
}
BENCHMARK(first_call_searching)->Name("first_call/searches_on_its_thread")->Unit(benchmark::kMillisecond);

// The first call's own time, with the search begun just before: `ended` lets it end first (the
// game's start, meanwhile), else the call comes while it runs.
void first_call_at_load(benchmark::State& state, bool ended) {
  const std::vector<byte_pattern> all = patterns();
  const auto each = pointers(all);
  for (auto _ : state) {
    selection_at_load selection(each);
    while (ended && !selection.selected.load()) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(selection.first_call());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK_CAPTURE(first_call_at_load, ended, true)
    ->Name("first_call/search_ended_at_load")->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(first_call_at_load, running, false)
    ->Name("first_call/search_still_running")->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void one_read(benchmark::State& state) {
  const auto& bytes = code();
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(bytes.data(), 0xD6, bytes.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(one_read)->Name("signatures/one_read_floor")->Unit(benchmark::kMillisecond);

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred) times_[run.run_name.function_name][run.run_type == Run::RT_Aggregate ? run.aggregate_name : "one"] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratios (figure / baseline):\n");
    ratio("signatures/eleven", "signatures/one_read_floor");
    ratio("signatures/eleven_one_pass", "signatures/one_read_floor");
    ratio("signatures/eleven", "signatures/eleven_one_pass");
    ratio("signatures/eleven_one_pass", "signatures/one_pass_simulation_sized");
    ratio("first_call/searches_on_its_thread", "first_call/search_ended_at_load");
    ratio("first_call/searches_on_its_thread", "first_call/search_still_running");
  }

  void ratio(const char* figure, const char* baseline) {
    auto f = times_.find(figure), b = times_.find(baseline);
    if (f == times_.end() || b == times_.end()) return;
    std::printf("  %s / %s:", figure, baseline);
    for (const char* statistic : {"min", "median", "one"}) {
      auto ft = f->second.find(statistic), bt = b->second.find(statistic);
      if (ft == f->second.end() || bt == b->second.end() || bt->second <= 0) continue;
      std::printf("  %s %.4g / %.4g = %.2fx", statistic, ft->second, bt->second, ft->second / bt->second);
    }
    std::printf("\n");
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
