#pragma once
// The fixed 144-byte header of an IoStore table-of-contents (.utoc) file and where in the file
// its directory index lies.

#include <cstddef>
#include <cstdint>

namespace quellix {

inline constexpr std::size_t toc_header_bytes = 144;

enum toc_container_flags : std::uint8_t {
  toc_flag_encrypted = 2,
  toc_flag_signed = 4,
  toc_flag_indexed = 8,
};

struct toc_header {
  std::uint8_t version;
  std::uint32_t header_size;
  std::uint32_t entry_count;
  std::uint32_t compressed_block_count;
  std::uint32_t compressed_block_entry_size;
  std::uint32_t compression_method_count;
  std::uint32_t compression_method_name_length;
  std::uint32_t directory_index_size;
  std::uint8_t container_flags;
  std::uint32_t perfect_hash_seed_count;
  std::uint32_t chunks_without_perfect_hash_count;
};

// Reads the fields the scan uses from the first 144 bytes; false when the magic is wrong.
bool parse_toc_header(const unsigned char* bytes, toc_header& out);

enum class toc_layout {
  indexed,        // the directory index lies wholly inside the file and is to be walked
  too_small,      // shorter than the header
  bad_magic,
  overflow,       // the section sizes do not fit 64 bits
  not_walked,     // encrypted, not indexed, empty index, or an index that leaves the file
  unreadable,     // the signature's hash size could not be read
};

struct toc_index_location {
  toc_layout layout;
  std::uint64_t offset;  // valid when layout is indexed
  std::uint32_t size;
};

// Reads a little-endian u32 at a file offset that the caller has checked lies inside the file.
using toc_read_u32 = bool (*)(void* context, std::uint64_t offset, std::uint32_t& value);

// Locates the directory index from the header bytes and the file size; for a signed
// container, the signature's hash size is fetched through `read`. The same rules serve a
// file read whole and a file read piece by piece.
toc_index_location locate_directory_index(const unsigned char* header, std::uint64_t file_size,
                                          toc_read_u32 read, void* context);

// The same over a file held wholly in memory.
toc_index_location locate_directory_index(const unsigned char* file, std::size_t file_size);

}  // namespace quellix
