// A 64-bit PE image as the loader lays it out: its time stamp, size and sections. Read from the
// headers of a running executable or of a file; every offset the headers give is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quellix {

constexpr std::uint32_t section_executable = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr std::uint32_t section_readable = 0x40000000;    // IMAGE_SCN_MEM_READ
constexpr std::uint32_t section_writable = 0x80000000;    // IMAGE_SCN_MEM_WRITE
constexpr std::size_t pe_max_sections = 96;

struct pe_section {
  char name[9];
  std::uint32_t rva;
  std::uint32_t size;  // in memory
  std::uint32_t file_offset;
  std::uint32_t file_size;
  std::uint32_t characteristics;
};

struct pe_headers {
  std::uint32_t timestamp;
  std::uint32_t size_of_image;
  std::uint32_t size_of_headers;
  std::uint32_t timestamp_offset;  // where the time stamp lies in the headers
  std::vector<pe_section> sections;
};

// Reads the headers from the first `size` bytes of an image or file. False with the reason when
// they are not those of a 64-bit PE image.
bool read_pe_headers(const std::uint8_t* data, std::size_t size, pe_headers* out, std::string* reason);

// The section that holds [rva, rva + width), or null.
const pe_section* section_at(const pe_headers& headers, std::uint32_t rva, std::uint32_t width);

// A loaded image: its headers, and its bytes at base[0, size_of_image) (those of executable
// sections at least are readable).
struct image_view {
  const std::uint8_t* base;
  pe_headers headers;
};

}  // namespace quellix
