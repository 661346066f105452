/*
 * Reads the fixed .utoc header as little-endian fields at fixed offsets, then finds the directory
 * index by adding the sizes of the sections that follow the header. Every addition is checked
 * against 64 bits. A signed container needs one more u32 from the file, fetched through a caller's
 * callback, so the same rules serve a file held in memory and one read piece by piece. The result
 * is a toc_layout code with the index's offset and size.
 */
#include "registry/toc_header.h"

#include <cstdint>
#include <cstring>

namespace quellix {
namespace {

constexpr char toc_magic[16] = {'-', '=', '=', '-', '-', '=', '=', '-',
                                '-', '=', '=', '-', '-', '=', '=', '-'};

std::uint32_t u32_at(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// Adds a * b to total; false when the sum leaves 64 bits. Both factors are 32-bit values, so
// the product itself always fits.
bool add_product(std::uint64_t& total, std::uint32_t a, std::uint32_t b) {
  std::uint64_t product = std::uint64_t(a) * b;
  // Rejects the sum before it wraps, since UINT64_MAX - product is exact.
  if (total > UINT64_MAX - product) return false;
  total += product;
  return true;
}

// No bounds check here: locate_directory_index calls it only after checking that four bytes remain
// at `offset`.
bool read_from_memory(void* context, std::uint64_t offset, std::uint32_t& value) {
  value = u32_at(static_cast<const unsigned char*>(context) + offset);
  return true;
}

}  // namespace

bool parse_toc_header(const unsigned char* b, toc_header& out) {
  if (std::memcmp(b, toc_magic, sizeof toc_magic) != 0) return false;
  out.version = b[16];
  out.header_size = u32_at(b + 20);
  out.entry_count = u32_at(b + 24);
  out.compressed_block_count = u32_at(b + 28);
  out.compressed_block_entry_size = u32_at(b + 32);
  out.compression_method_count = u32_at(b + 36);
  out.compression_method_name_length = u32_at(b + 40);
  out.directory_index_size = u32_at(b + 48);
  out.container_flags = b[80];
  out.perfect_hash_seed_count = u32_at(b + 84);
  out.chunks_without_perfect_hash_count = u32_at(b + 96);
  return true;
}

toc_index_location locate_directory_index(const unsigned char* header, std::uint64_t file_size,
                                          toc_read_u32 read, void* context) {
  toc_index_location result{toc_layout::not_walked, 0, 0};
  if (file_size < toc_header_bytes) return {toc_layout::too_small, 0, 0};
  toc_header h;
  if (!parse_toc_header(header, h)) return {toc_layout::bad_magic, 0, 0};

  // Sections in file order: entries, seeds (v4+), chunks without perfect hash (v5+),
  // compressed block entries, method names; then the signature block and the index.
  std::uint64_t offset = h.header_size;
  // 22 bytes per entry: header_size 144 with 10 entries puts the offset at 364 before the later
  // sections.
  bool fits = add_product(offset, 22, h.entry_count);
  if (h.version >= 4) fits = fits && add_product(offset, 4, h.perfect_hash_seed_count);
  if (h.version >= 5) fits = fits && add_product(offset, 4, h.chunks_without_perfect_hash_count);
  fits = fits && add_product(offset, h.compressed_block_count, h.compressed_block_entry_size);
  fits = fits && add_product(offset, h.compression_method_count, h.compression_method_name_length);
  if (!fits) return {toc_layout::overflow, 0, 0};

  // When fewer than four bytes remain at `offset`, the signature block is not added and the index
  // test below decides.
  if ((h.container_flags & toc_flag_signed) && offset <= file_size && file_size - offset >= 4) {
    std::uint32_t hash_size = 0;
    if (!read(context, offset, hash_size)) return {toc_layout::unreadable, 0, 0};
    // Four bytes of hash size, two runs of hash_size bytes, then 20 bytes per compressed block:
    // hash size 32 with 100 blocks adds 4 + 64 + 2000 = 2068.
    std::uint64_t block = 4 + std::uint64_t(hash_size) * 2 + std::uint64_t(h.compressed_block_count) * 20;
    if (offset > UINT64_MAX - block) return {toc_layout::overflow, 0, 0};
    offset += block;
  }

  bool walked = (h.container_flags & toc_flag_indexed) && !(h.container_flags & toc_flag_encrypted) &&
                h.directory_index_size != 0 && offset <= file_size &&
                file_size - offset >= h.directory_index_size;
  if (!walked) return result;
  return {toc_layout::indexed, offset, h.directory_index_size};
}

toc_index_location locate_directory_index(const unsigned char* file, std::size_t file_size) {
  // Checked before the header is parsed, so the 144 header bytes are there to read.
  if (file_size < toc_header_bytes) return {toc_layout::too_small, 0, 0};
  return locate_directory_index(file, file_size, read_from_memory,
                                const_cast<unsigned char*>(file));
}

}  // namespace quellix
