/*
 * Tests the module's start and its log. A fresh child process has sixteen threads make the
 * process's first log calls together, and every line must arrive whole and once, at one path. The
 * module's folders are checked against the executable's folder. log_line must append exactly its
 * text and one newline, create the log again after it is deleted, and drop a line while the file
 * is locked. Loading the DLL alone must write no file and leave it pinned. log_from_threads writes
 * tagged lines and lines_are_whole reads them back, checking each tag once.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/module.h"
#include "tests/sandbox/sandbox_test.h"

namespace quellix {
namespace {

std::string log_file() { return beside_exe("map_registry.log"); }

std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  std::istringstream text(read_text_file(log_file()));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Several threads log at once; every line must arrive whole, once.
bool lines_are_whole(int threads, int per_thread) {
  std::vector<std::string> lines = log_lines();
  // An exact count fails on a lost or extra line before any tag is read.
  if (lines.size() != static_cast<std::size_t>(threads * per_thread)) return false;
  std::vector<int> seen(threads * per_thread, 0);
  for (const std::string& line : lines) {
    int t = -1, i = -1;
    char tail[64] = {};
    // A line split or merged with another fails here, or at the tail check below, which needs
    // exactly forty 'x'.
    if (std::sscanf(line.c_str(), "thread %d line %d %63s", &t, &i, tail) != 3) return false;
    if (t < 0 || t >= threads || i < 0 || i >= per_thread || std::string(tail) != std::string(40, 'x')) return false;
    ++seen[t * per_thread + i];
  }
  // A duplicate leaves a slot at 2 and a missing line leaves it at 0.
  for (int s : seen) if (s != 1) return false;
  return true;
}

void log_from_threads(int threads, int per_thread) {
  // Every thread waits at the latch until all have arrived, so their logging starts together.
  std::latch go(threads);
  std::vector<std::thread> pool;
  const std::string tail(40, 'x');
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      go.arrive_and_wait();
      for (int i = 0; i < per_thread; ++i) log_line("thread %d line %d %s", t, i, tail.c_str());
    });
  }
  for (auto& thread : pool) thread.join();
}

// The very first calls of the process come from many threads at once.
SANDBOX_CHILD(first_calls_race) {
  remove_file(log_file());
  log_from_threads(16, 20);
  if (!lines_are_whole(16, 20)) return 1;
  // Status 2 tells a wrong path apart from broken lines, which give 1.
  return std::string(log_path()) == log_file() ? 0 : 2;
}

TEST(ModuleStart, ThreadsRacingTheFirstCallShareOneLockAndOnePath) {
  // Three rounds, since one race may not show a fault.
  for (int round = 0; round < 3; ++round) {
    child_result child = run_child("first_calls_race");
    EXPECT_EQ(child.status, 0) << child.output;
  }
}

TEST(ModuleStart, PathsAreBesideTheModuleAndThreeFoldersAboveTheGame) {
  ensure_started();
  EXPECT_EQ(log_path(), log_file());
  std::string dir = beside_exe("");  // ROOT\Meteorite\Binaries\Win64\ .
  for (int i = 0; i < 3; ++i) dir = dir.substr(0, dir.find_last_of('\\', dir.size() - 2) + 1);
  EXPECT_EQ(paks_dir(), dir + "Meteorite\\Content\\Paks\\");
  EXPECT_EQ(module_file_path("world_request.txt"), beside_exe("world_request.txt"));
  EXPECT_EQ(module_dir(), beside_exe(""));
}

TEST(Log, AppendsExactlyTheTextAndOneNewline) {
  remove_file(log_file());
  log_line("plain");
  log_line("number %d, text %s, wide %ls, hex %08x", 42, "abc", L"Arena", 0x1234u);
  log_line("ends in a newline\n");
  log_line("%s", "");
  EXPECT_EQ(read_text_file(log_file()), "plain\nnumber 42, text abc, wide Arena, hex 00001234\nends in a newline\n\n\n");
}

TEST(Log, ADeletedLogIsCreatedAgain) {
  log_line("before");
  remove_file(log_file());
  EXPECT_FALSE(file_exists(log_file()));
  log_line("after");
  EXPECT_EQ(read_text_file(log_file()), "after\n");
}

TEST(Log, ALockedLogDropsTheLineAndRecovers) {
  remove_file(log_file());
  log_line("one");
  // Share mode 0 makes the module's own open of the log fail while this handle is held.
  HANDLE held = CreateFileA(log_file().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  log_line("dropped");
  CloseHandle(held);
  log_line("two");
  EXPECT_EQ(read_text_file(log_file()), "one\ntwo\n");
}

TEST(Log, EightThreadsWriteWholeLines) {
  ensure_started();
  remove_file(log_file());
  log_from_threads(8, 250);
  EXPECT_TRUE(lines_are_whole(8, 250));
}

// Loading the module runs nothing but its pin: no log, no files.
SANDBOX_CHILD(load_only) {
  remove_file(log_file());
  HMODULE module = LoadLibraryA("quellix_map_registry.dll");
  if (!module) return 3;
  if (file_exists(log_file())) return 1;
  // Pinned: a free does not unload it.
  FreeLibrary(module);
  // A handle still found after the free means the module stayed loaded.
  return GetModuleHandleA("quellix_map_registry.dll") ? 0 : 2;
}

TEST(ModuleStart, LoadingAloneCreatesNoFileAndStaysPinned) {
  child_result child = run_child("load_only");
  EXPECT_EQ(child.status, 0) << child.output;
}

}  // namespace
}  // namespace quellix
