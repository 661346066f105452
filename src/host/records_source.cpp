/*
 * Stats and reads the records file beside the module, and checks a loaded image's memory before
 * its headers or code are read. A caller takes a look with look_at_records_file, compares it with
 * an earlier look through same_records_look, and reads with read_records_file only as much as that
 * look sized. The image checks ask VirtualQuery about each run of pages before they are used.
 */
#include "host/records_source.h"

#include <windows.h>

#include <cstdio>

#include "base/platform_path.h"
#include "host/module.h"

namespace quellix {

// Equal only when presence, size and last write time all match, so a file rewritten with the same
// size and write time counts as unchanged.
bool same_records_look(const records_file_look& a, const records_file_look& b) {
  return a.present == b.present && a.size == b.size && a.written == b.written;
}

records_file_look look_at_records_file() {
  ensure_started();  // the file lies beside the module
  // An unknown module directory, a failed query or a directory of that name all return this look:
  // not present, size 0, written 0.
  records_file_look look{false, 0, 0};
  const std::string path = module_file_path(records_file_name);
  if (path.empty()) return look;
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (GetFileAttributesExW(platform_path(path).c_str(), GetFileExInfoStandard, &attributes) &&
      !(attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    look.present = true;
    // The two 32-bit halves joined: high 1 and low 0x10 give 0x100000010.
    look.size = (std::uint64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow;
    look.written = (std::uint64_t{attributes.ftLastWriteTime.dwHighDateTime} << 32) | attributes.ftLastWriteTime.dwLowDateTime;
  }
  return look;
}

bool read_records_file(const records_file_look& look, records_file* out, std::string* reason) {
  // Refused by the size the look saw, before opening, so the buffer below never exceeds
  // records_file_max_bytes plus one.
  if (look.size > records_file_max_bytes) {
    *reason = refusal_text(records_file_name, {0, "", "larger than " + std::to_string(records_file_max_bytes) + " bytes; not read"});
    return false;
  }
  const std::string path = module_file_path(records_file_name);
  std::FILE* file = path.empty() ? nullptr : open_path(path.c_str(), "rb");
  if (!file) {
    *reason = std::string(records_file_name) + ": cannot be read: " + platform_reason(last_platform_error());
    return false;
  }
  // One byte more than the look found, so that a file grown since is still read whole up to it.
  std::string text(static_cast<std::size_t>(look.size) + 1, '\0');
  // fread's count trims the text to what was read: a look of 100 bytes reads at most 101, and a
  // file shrunk since gives fewer.
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  *out = parse_records_file(text);
  return true;
}

bool loaded_image_headers(const std::uint8_t* base, pe_headers* out, std::string* reason) {
  MEMORY_BASIC_INFORMATION info{};
  // The base's page must be committed; the answer covers the run of pages that share its state and
  // protection.
  if (!VirtualQuery(base, &info, sizeof info) || info.State != MEM_COMMIT) {
    *reason = "the image's headers cannot be read";
    return false;
  }
  // Bytes from base to the end of that run, capped at 64 KiB: a run ending 0x3000 past base gives
  // 0x3000, one ending 0x200000 past gives 0x10000.
  const std::size_t readable = static_cast<std::size_t>(static_cast<const std::uint8_t*>(info.BaseAddress) + info.RegionSize - base);
  return read_pe_headers(base, readable < 0x10000 ? readable : 0x10000, out, reason);
}

bool loaded_code_readable(const std::uint8_t* base, const pe_headers& headers, std::string* reason) {
  for (const pe_section& s : headers.sections) {
    if (!(s.characteristics & section_executable)) continue;
    const std::uint8_t* at = base + s.rva;
    const std::uint8_t* const end = at + s.size;
    while (at < end) {
      MEMORY_BASIC_INFORMATION info{};
      // Refused when uncommitted, no-access or guard, or when none of the readable protections is
      // set.
      if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) ||
          !(info.Protect & (PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_WRITECOPY |
                            PAGE_WRITECOPY))) {
        *reason = std::string("the code section ") + s.name + " cannot be read";
        return false;
      }
      // The next query starts where this run ends, so a section spanning three runs takes three
      // queries.
      at = static_cast<const std::uint8_t*>(info.BaseAddress) + info.RegionSize;
    }
  }
  return true;
}

}  // namespace quellix
