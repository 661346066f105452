/*
 * Reads the DOS header, the COFF and PE32+ optional headers and the section table of a 64-bit x86
 * PE image into pe_headers, checking each offset against the buffer size before reading through
 * it. section_at then finds the section that covers a range of relative addresses.
 */
#include "records/pe_image.h"

#include <cstring>

namespace quellix {
namespace {

// Fields are little-endian and may lie at any alignment, so they are assembled from single bytes.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool read_pe_headers(const std::uint8_t* data, std::size_t size, pe_headers* out, std::string* reason) {
  if (size < 0x40 || data[0] != 'M' || data[1] != 'Z') {
    *reason = "not an executable (no MZ header)";
    return false;
  }
  // The value at 0x3C gives where the PE signature starts; comparing pe with size first keeps size
  // - pe from wrapping, and 24 bytes cover the signature and the 20-byte file header.
  const std::uint32_t pe = u32(data + 0x3C);
  if (pe > size || size - pe < 24 || std::memcmp(data + pe, "PE\0\0", 4) != 0) {
    *reason = "not an executable (no PE header)";
    return false;
  }
  const std::uint16_t machine = u16(data + pe + 4);
  const std::uint16_t count = u16(data + pe + 6);
  const std::uint16_t optional_size = u16(data + pe + 20);
  if (machine != 0x8664) {
    *reason = "not a 64-bit x86 executable";
    return false;
  }
  const std::size_t optional = pe + 24;
  // 112 bytes reach past SizeOfImage at 56 and SizeOfHeaders at 60, read below.
  if (optional_size < 112 || optional + optional_size > size || u16(data + optional) != 0x20B) {
    *reason = "not a 64-bit executable (no PE32+ optional header)";
    return false;
  }
  if (count == 0 || count > pe_max_sections) {
    *reason = "the executable has " + std::to_string(count) + " sections";
    return false;
  }
  const std::size_t table = optional + optional_size;
  if (table + std::size_t{count} * 40 > size) {
    *reason = "the executable's section table is cut short";
    return false;
  }
  out->timestamp = u32(data + pe + 8);
  out->timestamp_offset = pe + 8;
  out->size_of_image = u32(data + optional + 56);
  out->size_of_headers = u32(data + optional + 60);
  out->sections.clear();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* s = data + table + std::size_t{i} * 40;
    pe_section section{};
    // Only 8 bytes go into the 9-byte name, and section{} zeroed the ninth, so the name is
    // terminated even when all eight are used.
    std::memcpy(section.name, s, 8);
    section.size = u32(s + 8);
    section.rva = u32(s + 12);
    section.file_size = u32(s + 16);
    section.file_offset = u32(s + 20);
    section.characteristics = u32(s + 36);
    // A zero in-memory size falls back to the file size; the end is summed in 64 bits so it cannot
    // wrap past size_of_image.
    if (section.size == 0) section.size = section.file_size;
    if (std::uint64_t{section.rva} + section.size > out->size_of_image) {
      *reason = "section " + std::string(section.name) + " lies beyond the image";
      return false;
    }
    out->sections.push_back(section);
  }
  return true;
}

const pe_section* section_at(const pe_headers& headers, std::uint32_t rva, std::uint32_t width) {
  for (const pe_section& s : headers.sections) {
    if (rva >= s.rva && std::uint64_t{rva} + width <= std::uint64_t{s.rva} + s.size) return &s;
  }
  return nullptr;
}

}  // namespace quellix
