// The engine's allocator object: a table of functions with allocate at 6 and free at 10.
// It keeps every live block so tests can see leaks, ends the game on a free of a block it never
// gave, and can be told to fail one allocation. A freed block is treated as a pooled allocator treats it:
// its first 16 bytes become free-list links and the rest is filled with a pattern, and it stays
// out of reuse for a while, so that whoever reads it late reads garbage here as in the game.
#include <malloc.h>
#include <windows.h>

#include <cstdio>

#include <cstring>

#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine/entry_points.h"
#include "process/crash_report.h"

namespace {

constexpr unsigned char freed_fill = 0xDD;
// Freed blocks held back from reuse: enough for every block a test's few thousand changes free.
constexpr std::size_t quarantine_blocks = 16384;
constexpr std::size_t quarantine_bytes = std::size_t{64} << 20;

struct freed_block {
  void* block;
  std::size_t size;
};

std::mutex lock;
std::unordered_map<void*, std::size_t> live;  // block -> size
std::deque<freed_block> quarantine;
std::size_t quarantined_bytes = 0;
void* free_list = nullptr;  // the newest freed block: the head of the links
std::size_t bad_frees = 0;
int fail_countdown = 0;  // the allocation that is to fail, counted from 1; 0: none

void* allocate(void*, std::size_t size, std::uint32_t alignment) {
  {
    std::lock_guard hold(lock);
    if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
  }
  if (alignment < 16) alignment = 16;
  void* block = _aligned_malloc(size < 16 ? 16 : size, alignment);
  if (!block) return nullptr;
  std::memset(block, 0xCD, size);  // fresh engine memory is not zero; the module must clear it
  std::lock_guard hold(lock);
  live.emplace(block, size);
  return block;
}

// Writes the links and the fill, keeps the block back, and lets the oldest go.
void poison_and_hold(void* block, std::size_t size) {
  const std::size_t span = size < 16 ? 16 : size;
  std::memset(block, freed_fill, span);
  void* links[2] = {free_list, quarantine.empty() ? nullptr : quarantine.back().block};
  std::memcpy(block, links, sizeof links);
  free_list = block;
  quarantine.push_back({block, span});
  quarantined_bytes += span;
  while (quarantine.size() > quarantine_blocks || quarantined_bytes > quarantine_bytes) {
    if (quarantine.front().block == free_list) free_list = nullptr;
    quarantined_bytes -= quarantine.front().size;
    _aligned_free(quarantine.front().block);
    quarantine.pop_front();
  }
}

// A free of a block the allocator never gave out, or gave back already, corrupts a real heap
// or brings the game down; here it ends the game at once, with the crash status.
[[noreturn]] void bad_free(const void* block) {
  std::fprintf(stderr, "game: crash: the engine's allocator was asked to free %p, a block it does not hold\n", block);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), crash_status);
  for (;;) Sleep(1000);
}

void release(void*, void* block) {
  if (!block) return;
  std::lock_guard hold(lock);
  auto found = live.find(block);
  if (found == live.end()) {
    ++bad_frees;
    bad_free(block);
  }
  const std::size_t size = found->second;
  live.erase(found);
  poison_and_hold(block, size);
}

void unused() {}

using slot = void (*)();
// Allocate is the sixth function, free the tenth.
const slot table[12] = {unused, unused, unused, unused, unused, reinterpret_cast<slot>(&allocate), unused,
                        unused, unused, reinterpret_cast<slot>(&release), unused, unused};
struct allocator_object {
  const slot* functions;
} object{table};

}  // namespace

void* sandbox_allocator_object() { return &object; }

std::size_t sandbox_alloc_live() {
  std::lock_guard hold(lock);
  return live.size();
}

std::size_t sandbox_alloc_bad_frees() {
  std::lock_guard hold(lock);
  return bad_frees;
}

std::size_t sandbox_block_size(const void* block) {
  std::lock_guard hold(lock);
  auto found = live.find(const_cast<void*>(block));
  return found == live.end() ? 0 : found->second;
}

void sandbox_alloc_fail(int n) {
  std::lock_guard hold(lock);
  fail_countdown = n > 0 ? n : 0;
}

void* sandbox_engine_alloc(std::size_t size) { return allocate(&object, size, 16); }
void sandbox_engine_free(void* block) { release(&object, block); }
