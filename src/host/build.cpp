#include <windows.h>

#include <atomic>

#include "host/build.h"

namespace {

std::atomic<std::uintptr_t> base{0};
std::atomic<const build_record*> selected{nullptr};

}  // namespace

std::uintptr_t exe_base() {
  std::uintptr_t b = base.load(std::memory_order_acquire);
  if (!b) {
    b = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    base.store(b, std::memory_order_release);
  }
  return b;
}

std::uint32_t exe_timestamp() {
  auto image = reinterpret_cast<const unsigned char*>(exe_base());
  std::int32_t pe_offset = *reinterpret_cast<const std::int32_t*>(image + 0x3C);
  return *reinterpret_cast<const std::uint32_t*>(image + pe_offset + 8);
}

const build_record* select_build() {
  if (const build_record* record = selected.load(std::memory_order_acquire)) return record;
  std::uint32_t stamp = exe_timestamp();
  for (const build_record& record : build_records) {
    if (record.timestamp == stamp) {
      selected.store(&record, std::memory_order_release);
      return &record;
    }
  }
  return nullptr;
}
