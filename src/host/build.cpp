#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "base/platform_path.h"
#include "host/build.h"
#include "host/lock.h"
#include "host/module.h"
#include "host/refusals.h"
#include "records/record_file.h"
#include "records/resolve.h"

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
  bool present;
  ULONGLONG size;
  FILETIME written;
} last_look{};

bool same_look(const file_look& a, const file_look& b) {
  return a.done && b.done && a.stamp == b.stamp && a.present == b.present && a.size == b.size &&
         CompareFileTime(&a.written, &b.written) == 0;
}

// The headers of the running executable, from its first page in memory.
bool image_headers(pe_headers* headers, std::string* reason) {
  MEMORY_BASIC_INFORMATION info{};
  const auto* image = reinterpret_cast<const std::uint8_t*>(exe_base());
  if (!VirtualQuery(image, &info, sizeof info) || info.State != MEM_COMMIT) {
    *reason = "the executable's headers cannot be read";
    return false;
  }
  const std::size_t readable = static_cast<std::size_t>(static_cast<const std::uint8_t*>(info.BaseAddress) + info.RegionSize - image);
  return read_pe_headers(image, readable < 0x10000 ? readable : 0x10000, headers, reason);
}

// Signatures are searched only in executable sections whose every page can be read.
bool code_readable(const pe_headers& headers, std::string* reason) {
  const auto* image = reinterpret_cast<const std::uint8_t*>(exe_base());
  for (const pe_section& s : headers.sections) {
    if (!(s.characteristics & section_executable)) continue;
    const std::uint8_t* at = image + s.rva;
    const std::uint8_t* const end = at + s.size;
    while (at < end) {
      MEMORY_BASIC_INFORMATION info{};
      if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) ||
          !(info.Protect & (PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_WRITECOPY |
                            PAGE_WRITECOPY))) {
        *reason = std::string("the code section ") + s.name + " cannot be read";
        return false;
      }
      at = static_cast<const std::uint8_t*>(info.BaseAddress) + info.RegionSize;
    }
  }
  return true;
}

void refuse(const std::string& line) { log_refusal(refusal_kind::build, "%s", line.c_str()); }

// Looks at the records file beside the module: null, or the record that serves this
// executable, resolved and checked. Called with file_lock held.
const build_record* select_from_file(std::uint32_t stamp) {
  ensure_started();  // the file lies beside the module
  const std::string path = module_file_path(records_file_name);
  if (path.empty()) return nullptr;
  file_look look{true, stamp, false, 0, {}};
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (GetFileAttributesExW(platform_path(path).c_str(), GetFileExInfoStandard, &attributes) &&
      !(attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    look.present = true;
    look.size = (ULONGLONG{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow;
    look.written = attributes.ftLastWriteTime;
  }
  if (same_look(look, last_look) || !look.present) {
    last_look = look;
    return nullptr;
  }
  last_look = look;
  if (look.size > records_file_max_bytes) {
    refuse(refusal_text(records_file_name, {0, "", "larger than " + std::to_string(records_file_max_bytes) + " bytes; not read"}));
    return nullptr;
  }
  std::FILE* file = open_path(path.c_str(), "rb");
  if (!file) {
    refuse(std::string(records_file_name) + ": cannot be read: " + platform_reason(last_platform_error()));
    return nullptr;
  }
  std::string text(static_cast<std::size_t>(look.size) + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  const records_file records = parse_records_file(text);
  for (const record_refusal& r : records.refusals) refuse(refusal_text(records_file_name, r));

  pe_headers headers;
  std::string reason;
  if (!image_headers(&headers, &reason) || !code_readable(headers, &reason)) {
    refuse(std::string(records_file_name) + ": " + reason + "; no record of it is used");
    return nullptr;
  }
  const image_view image{reinterpret_cast<const std::uint8_t*>(exe_base()), headers};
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

const build_record* select_build() {
  if (const build_record* record = selected.load(std::memory_order_acquire)) return record;
  const std::uint32_t stamp = exe_timestamp();
  lock_hold hold(file_lock);
  const build_record* found = selected.load(std::memory_order_acquire);
  for (const build_record& record : build_records) {
    if (found || record.timestamp != stamp) continue;
    pe_headers headers;
    std::string reason;
    if (image_headers(&headers, &reason)) reason = check_build_record(headers, record);
    if (!reason.empty()) {
      // Logged once for this time stamp, as the file's refusals are.
      if (!(last_look.done && last_look.stamp == stamp)) {
        last_look = file_look{true, stamp, false, 0, {}};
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

std::string build_record_source() {
  if (!selected.load(std::memory_order_acquire)) return "";
  return source;
}
