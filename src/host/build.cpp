#include <windows.h>

#include <atomic>
#include <new>
#include <cstdio>
#include <string>

#include "host/build.h"
#include "host/lock.h"
#include "host/module.h"
#include "host/records_source.h"
#include "host/refusals.h"
#include "records/record_file.h"
#include "records/resolve.h"

namespace quellix {
namespace {

std::atomic<std::uintptr_t> base{0};
std::atomic<const build_record*> selected{nullptr};

// Whoever reads the records file and scans the code holds this; the built-in records need not.
SRWLOCK file_lock = SRWLOCK_INIT;
build_record from_file{};
char from_file_name[record_name_max + 1];
char source[64];

// The file as it was at the last look for this time stamp: the same file is not read and its
// signatures not searched again at every export call of an unknown build, nor its refusals
// logged again.
struct file_look {
  bool done;
  std::uint32_t stamp;
  records_file_look file;
} last_look{};

// The selection begun at load for an executable no built-in record has: 0 none begun, 1 running,
// 2 ended. A call that needs the build while it runs waits for it only as long as a frame lasts:
// the caller may be the game thread.
std::atomic<int> search_state{0};
HANDLE search_ended = nullptr;  // set once it ends
HANDLE search_hold = nullptr;
constexpr DWORD search_wait_ms = 16;

void refuse(const std::string& line) { log_refusal(refusal_kind::build, "%s", line.c_str()); }

// Looks at the records file beside the module: null, or the record that serves this
// executable, resolved and checked. Called with file_lock held.
const build_record* select_from_file(std::uint32_t stamp) {
  const file_look look{true, stamp, look_at_records_file()};
  const bool same = last_look.done && last_look.stamp == stamp && same_records_look(look.file, last_look.file);
  last_look = look;
  if (same || !look.file.present) return nullptr;
  records_file records;
  std::string reason;
  if (!read_records_file(look.file, &records, &reason)) {
    refuse(reason);
    return nullptr;
  }
  // The simulation's records are the simulation's to report.
  for (const record_refusal& r : records.refusals) {
    if (!r.simulation) refuse(refusal_text(records_file_name, r));
  }

  const auto* exe = reinterpret_cast<const std::uint8_t*>(exe_base());
  pe_headers headers;
  if (!loaded_image_headers(exe, &headers, &reason) || !loaded_code_readable(exe, headers, &reason)) {
    refuse(std::string(records_file_name) + ": " + reason + "; no record of it is used");
    return nullptr;
  }
  const image_view image{exe, headers};
  // A record for this time stamp first; one for any time stamp only when there is none.
  for (int pass = 0; pass < 2; ++pass) {
    for (const file_record& record : records.records) {
      if (record.type != record_type::build || record.any != (pass == 1)) continue;
      if (!record.any && record.timestamp != stamp) continue;
      record_refusal refusal{};
      build_record resolved{};
      if (!resolve_build_record(image, record, &resolved, &refusal)) {
        refuse(refusal_text(records_file_name, refusal));
        return nullptr;
      }
      std::snprintf(from_file_name, sizeof from_file_name, "%s", record.name.c_str());
      resolved.name = from_file_name;
      resolved.timestamp = stamp;
      from_file = resolved;
      std::snprintf(source, sizeof source, "%s:%d", records_file_name, record.line);
      log_line("exe: %08x is served by the record \"%s\" of %s", static_cast<unsigned>(stamp), from_file_name, source);
      return &from_file;
    }
  }
  return nullptr;
}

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

namespace {

const build_record* select_now() {
  if (const build_record* record = selected.load(std::memory_order_acquire)) return record;
  const std::uint32_t stamp = exe_timestamp();
  lock_hold hold(file_lock);
  const build_record* found = selected.load(std::memory_order_acquire);
  for (const build_record& record : build_records) {
    if (found || record.timestamp != stamp) continue;
    pe_headers headers;
    std::string reason;
    if (loaded_image_headers(reinterpret_cast<const std::uint8_t*>(exe_base()), &headers, &reason)) {
      reason = check_build_record(headers, record);
    }
    if (!reason.empty()) {
      // Logged once for this time stamp, as the file's refusals are.
      if (!(last_look.done && last_look.stamp == stamp)) {
        last_look = file_look{true, stamp, {false, 0, 0}};
        refuse(std::string("the built-in record ") + record.name + " does not fit this executable: " + reason);
      }
      break;
    }
    found = &record;
    std::snprintf(source, sizeof source, "built-in");
  }
  if (!found) found = select_from_file(stamp);
  if (found) selected.store(found, std::memory_order_release);
  return found;
}

DWORD WINAPI search_main(void*) {
  if (search_hold) WaitForSingleObject(search_hold, INFINITE);
  try {
    // Without a records file this thread ends after one look, and says nothing.
    if (look_at_records_file().present) {
      log_line("exe: %08x has no built-in record; the records file is matched on a thread of the module's own",
               static_cast<unsigned>(exe_timestamp()));
    }
    select_now();
  } catch (const std::bad_alloc&) {
    // Callers then look for themselves, as without this thread.
  }
  search_state.store(2, std::memory_order_release);
  SetEvent(search_ended);
  return 0;
}

}  // namespace

void begin_build_search(void* hold) {
  const std::uint32_t stamp = exe_timestamp();
  for (const build_record& record : build_records) {
    if (record.timestamp == stamp) return;
  }
  search_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!search_ended) return;
  search_hold = static_cast<HANDLE>(hold);
  search_state.store(1, std::memory_order_release);
  HANDLE thread = CreateThread(nullptr, 0, search_main, nullptr, 0, nullptr);
  if (!thread) {
    search_state.store(0, std::memory_order_release);
    return;
  }
  CloseHandle(thread);
}

const build_record* select_build(bool* still_matching) {
  if (still_matching) *still_matching = false;
  if (const build_record* record = selected.load(std::memory_order_acquire)) return record;
  if (search_state.load(std::memory_order_acquire) == 1) {
    WaitForSingleObject(search_ended, search_wait_ms);
    if (search_state.load(std::memory_order_acquire) == 1) {
      if (still_matching) *still_matching = true;
      return nullptr;
    }
  }
  return select_now();
}

bool build_search_running() { return search_state.load(std::memory_order_acquire) == 1; }

std::string build_record_source() {
  if (!selected.load(std::memory_order_acquire)) return "";
  return source;
}

}  // namespace quellix
