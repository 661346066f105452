// What a resolved lookup costs the engine thread that asks, with its line queued for the log
// writer beside the same lookup writing its line itself (as every lookup did before the writer),
// in one run. A benchmark, not a test: disabled in the test run; ./run bench runs it with
// --gtest_also_run_disabled_tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf8_text.h"
#include "host/build.h"
#include "host/module.h"
#include "registry/worlds.h"
#include "sandbox/engine/registry.h"
#include "tests/registry/utoc_writer.h"
#include "tests/sandbox/index_wait.h"
#include "tests/sandbox/sandbox_test.h"

namespace quellix {
namespace {

struct requested_name {
  const wchar_t* text;
  std::int32_t length;
};
using lookup_fn = std::uintptr_t (*)(void*, engine_name*, const requested_name*);

// The wrapper as it was: the engine's answer, the table's, and the line written on this thread.
std::uintptr_t writing_wrapper(void* registry, engine_name* result, const requested_name* name) {
  std::uintptr_t value = reinterpret_cast<lookup_fn>(sandbox_engine_lookup())(registry, result, name);
  if (!is_none(*result)) return value;
  wchar_t short_name[128];
  std::memcpy(short_name, name->text, name->length * sizeof(wchar_t));
  short_name[name->length] = L'\0';
  wchar_t package_path[512];
  if (world_package_path(short_name, package_path)) {
    *result = name_from_string(package_path);
    log_line("%s -> %s (container map)", utf8_text<128>(short_name).c_str(), utf8_path(package_path).c_str());
  }
  return value;
}

struct round_args {
  lookup_fn lookup;
  int count;
  double seconds;
};

DWORD WINAPI lookups(void* p) {
  auto* args = static_cast<round_args*>(p);
  requested_name name{L"Arena", 5};
  LARGE_INTEGER start, end, frequency;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (int i = 0; i < args->count; ++i) {
    engine_name result{};
    args->lookup(nullptr, &result, &name);
  }
  QueryPerformanceCounter(&end);
  args->seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  return 0;
}

// Microseconds per lookup, the median over the threads of one round.
double round_of(lookup_fn lookup, int threads, int count) {
  std::vector<round_args> args(threads, round_args{lookup, count, 0});
  std::vector<HANDLE> handles;
  for (auto& a : args) handles.push_back(CreateThread(nullptr, 0, lookups, &a, 0, nullptr));
  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
  for (HANDLE h : handles) CloseHandle(h);
  std::vector<double> each;
  for (auto& a : args) each.push_back(a.seconds * 1e6 / count);
  std::sort(each.begin(), each.end());
  return each[each.size() / 2];
}

SANDBOX_CHILD(log_bench) {
  ensure_started();
  auto bytes = quellix::test::container_with({"Maps/Test/Arena.umap"}).encode();
  write_file(std::string(paks_dir()) + "bench.utoc", std::string(bytes.begin(), bytes.end()));
  open_index();
  auto queued = reinterpret_cast<lookup_fn>(sandbox_registry_table()[sandbox_lookup_entry]);
  for (int threads : {1, 8}) {
    const int count = 1200 / threads;  // lines that fit the queue together: none is counted instead
    double before = 1e9, after = 1e9;
    for (int repeat = 0; repeat < 7; ++repeat) {  // interleaved; the fastest of each
      remove_file(beside_exe("map_registry.log"));
      before = std::min(before, round_of(writing_wrapper, threads, count));
      log_settle();
      remove_file(beside_exe("map_registry.log"));
      after = std::min(after, round_of(queued, threads, count));
      log_settle();
    }
    std::string log = read_text_file(beside_exe("map_registry.log"));
    std::printf("resolved lookup, %d thread(s): line written %.2f us, line queued %.2f us, ratio %.1fx%s\n", threads,
                before, after, before / after,
                log.find("dropped") != std::string::npos ? " (the queue filled: lines counted, not written)" : "");
  }
  remove_file(std::string(paks_dir()) + "bench.utoc");
  return 0;
}

TEST(LogBench, DISABLED_ResolvedLookupLineWrittenOrQueued) {
  child_result child = run_child("log_bench");
  std::printf("%s", child.output.c_str());
  EXPECT_EQ(child.status, 0);
}

}  // namespace
}  // namespace quellix
