// Addresses a script might hand over by mistake: the zero page, memory nobody holds, a page that
// only reads, and a page that ends before an engine object would (the next page not accessible).
// The pages that can be read are filled with one byte, so a test can see they were not written.
#include <windows.h>

#include <cstring>

#include "sandbox/engine/engine.h"

namespace {

constexpr unsigned char fill = 0xAB;
constexpr std::size_t page = 4096;

unsigned char* read_only = nullptr;
unsigned char* short_page = nullptr;  // readable and writable; the page after it is not

void lay_out() {
  if (read_only) return;
  read_only = static_cast<unsigned char*>(VirtualAlloc(nullptr, page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  std::memset(read_only, fill, page);
  DWORD old = 0;
  VirtualProtect(read_only, page, PAGE_READONLY, &old);
  short_page = static_cast<unsigned char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
  VirtualAlloc(short_page, page, MEM_COMMIT, PAGE_READWRITE);
  std::memset(short_page, fill, page);
}

bool all_fill(const unsigned char* bytes) {
  for (std::size_t i = 0; i < page; ++i) {
    if (bytes[i] != fill) return false;
  }
  return true;
}

}  // namespace

std::uintptr_t sandbox_bad_address(const std::string& kind) {
  lay_out();
  if (kind == "zero-page") return 0x1234;
  if (kind == "read-only") return reinterpret_cast<std::uintptr_t>(read_only) + 0x100;
  // 70 bytes before the end: an object's fields from byte 48 or 64 on run into the next page.
  if (kind == "short") return reinterpret_cast<std::uintptr_t>(short_page) + page - 70;
  if (kind == "unmapped") {
    void* gone = VirtualAlloc(nullptr, page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    VirtualFree(gone, 0, MEM_RELEASE);
    return reinterpret_cast<std::uintptr_t>(gone) + 0x100;
  }
  return 0;
}

bool sandbox_bad_memory_intact() {
  lay_out();
  return all_fill(read_only) && all_fill(short_page);
}
