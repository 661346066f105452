// An engine allocator for the native tests: zero-filled blocks it keeps track of, frees of
// blocks it never gave counted, and a switch that makes the next allocations fail.
#pragma once

#include <cstdlib>
#include <cstring>
#include <set>

#include "content/engine_memory.h"

namespace quellix {

struct test_heap {
  static std::set<void*>& live() {
    static std::set<void*> blocks;
    return blocks;
  }
  static int& bad_frees() {
    static int count = 0;
    return count;
  }
  static bool& failing() {
    static bool on = false;
    return on;
  }
  static void reset() {
    for (void* block : live()) std::free(block);
    live().clear();
    bad_frees() = 0;
    failing() = false;
  }
  static void* alloc(std::size_t size) {
    if (failing()) return nullptr;
    void* block = std::calloc(1, size ? size : 1);
    live().insert(block);
    return block;
  }
  static void free(void* block) {
    if (!block) return;
    if (!live().erase(block)) {
      ++bad_frees();
      return;
    }
    std::free(block);
  }
  static engine_allocator allocator() { return {alloc, free}; }
};

inline engine_name name_of(std::uint32_t low, std::uint32_t high = 0) { return {low, high}; }

}  // namespace quellix
