// The engine's allocator object: a table of functions with allocate at 6 and free at 10.
// It keeps every live block so tests can see leaks, ends the game on a free of a block it never
// gave, and can be told to fail one allocation. A freed block's first 16 bytes become free-list
// links, as a pooled allocator's do; then one of two modes. Quarantine (the default): the rest is
// filled with a pattern and the block stays out of reuse for a while, so that whoever reads it
// late reads garbage. Reuse, as the engine's own allocator does: the block is handed out again
// at once, for the next allocation of its size on the same thread, with its bytes after the
// first 16 as they were, so a late reader finds another object, or the old one's bytes.
#include <malloc.h>
#include <windows.h>

#include <cstdio>

#include <cstring>

#include <deque>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sandbox/engine/entry_points.h"
#include "sandbox/process/crash_report.h"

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
bool reuse_mode = false;
// Freed blocks waiting for the next allocation of their size and alignment on their thread,
// newest last.
std::map<std::tuple<DWORD, std::size_t, std::uint32_t>, std::vector<void*>> reusable;
std::unordered_map<void*, std::uint32_t> alignment_of;  // live blocks' alignment

void* reuse(std::size_t size, std::uint32_t alignment) {
  auto found = reusable.find({GetCurrentThreadId(), size, alignment});
  if (found == reusable.end() || found->second.empty()) return nullptr;
  void* block = found->second.back();
  found->second.pop_back();
  return block;
}

void* allocate(void*, std::size_t size, std::uint32_t alignment) {
  {
    std::lock_guard hold(lock);
    if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
  }
  if (alignment < 16) alignment = 16;
  {
    std::lock_guard hold(lock);
    if (reuse_mode) {
      if (void* block = reuse(size, alignment)) {
        live.emplace(block, size);
        alignment_of[block] = alignment;
        return block;
      }
    }
  }
  void* block = _aligned_malloc(size < 16 ? 16 : size, alignment);
  if (!block) return nullptr;
  std::memset(block, 0xCD, size);  // fresh engine memory is not zero; the module must clear it
  std::lock_guard hold(lock);
  live.emplace(block, size);
  alignment_of[block] = alignment;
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
  const std::uint32_t alignment = alignment_of[block];
  alignment_of.erase(block);
  if (reuse_mode) {
    auto& list = reusable[{GetCurrentThreadId(), size, alignment}];
    void* links[2] = {list.empty() ? nullptr : list.back(), free_list};
    std::memcpy(block, links, sizeof links);
    list.push_back(block);
    return;
  }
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

bool sandbox_alloc_mode(const std::string& mode) {
  if (mode != "quarantine" && mode != "reuse") return false;
  std::lock_guard hold(lock);
  reuse_mode = mode == "reuse";
  return true;
}

std::string sandbox_alloc_mode() {
  std::lock_guard hold(lock);
  return reuse_mode ? "reuse" : "quarantine";
}

void* sandbox_engine_alloc(std::size_t size) { return allocate(&object, size, 16); }
void sandbox_engine_free(void* block) { release(&object, block); }
