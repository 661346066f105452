#pragma once
// One container's table of contents, read from its .utoc file: only the header, the
// signature's hash size and the directory index are read, never the whole file.

#include <cstddef>
#include <vector>

#include "registry/toc_index.h"

namespace quellix {

enum class container_scan {
  walked,          // the directory index was walked (files were reported)
  no_directories,  // indexed, but the index holds no directory
  unopened,        // the file does not open
  unread,          // a read or seek failed, or the index bytes could not be held
  too_small,       // shorter than the 144-byte header
  bad_magic,
  overflow,        // the section sizes do not fit 64 bits
  not_walked,      // encrypted, not indexed, empty index, or an index leaving the file
  damaged_index,   // the index ends early or holds more than 1000000 strings
};

// Blocks a thread reuses from one container to the next.
struct container_scratch {
  std::vector<unsigned char> index;  // the directory index bytes
};

// Scans the container at `path` (opened for reading only) and reports each file of its
// directory index whose name ends in `name_suffix` (world_file_suffix for the world scan; empty
// for every file) to `found`. Nothing is reported unless the result is `walked`.
container_scan scan_container_file(const char* path, std::u16string_view name_suffix, toc_file_fn found,
                                   void* context) noexcept;

// The same, reading the index into `scratch`.
container_scan scan_container_file(const char* path, std::u16string_view name_suffix, toc_file_fn found,
                                   void* context, container_scratch& scratch) noexcept;

// The same over a .utoc file held wholly in memory.
container_scan scan_container_bytes(const unsigned char* file, std::size_t size, std::u16string_view name_suffix,
                                    toc_file_fn found, void* context) noexcept;

}  // namespace quellix
