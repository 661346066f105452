// The engine's allocator object: a table of functions with allocate at 6 and free at 10.
// It keeps every live block so tests can see leaks and frees of blocks it never gave, and can
// be told to fail one allocation.
#include <malloc.h>

#include <cstring>

#include <mutex>
#include <unordered_set>

#include "engine/entry_points.h"

namespace {

std::mutex lock;
std::unordered_set<void*> live;
std::size_t bad_frees = 0;
int fail_countdown = 0;  // the allocation that is to fail, counted from 1; 0: none

void* allocate(void*, std::size_t size, std::uint32_t alignment) {
  {
    std::lock_guard hold(lock);
    if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
  }
  if (alignment < 16) alignment = 16;
  void* block = _aligned_malloc(size ? size : 1, alignment);
  if (!block) return nullptr;
  std::memset(block, 0xCD, size);  // fresh engine memory is not zero; the module must clear it
  std::lock_guard hold(lock);
  live.insert(block);
  return block;
}

void release(void*, void* block) {
  std::lock_guard hold(lock);
  if (!live.erase(block)) {
    ++bad_frees;
    return;
  }
  _aligned_free(block);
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

void sandbox_alloc_fail(int n) {
  std::lock_guard hold(lock);
  fail_countdown = n > 0 ? n : 0;
}

void* sandbox_engine_alloc(std::size_t size) { return allocate(&object, size, 16); }
void sandbox_engine_free(void* block) { release(&object, block); }
