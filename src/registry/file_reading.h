#pragma once
// A file read at given offsets, the one place that knows each system's calls for it. Reading
// at an offset takes one call where seeking and reading take two, and a scan makes two such
// reads in each of a hundred containers.

#include <cstddef>
#include <cstdint>

namespace quellix {

struct reading_file {
  std::intptr_t handle;  // a descriptor or a HANDLE; -1 when not open
};

// Opens `path` for reading (on Windows a path in the ANSI code page, as fopen takes it).
reading_file open_for_reading(const char* path);
bool is_open(reading_file file);
void close_file(reading_file file);

// Reads up to `bytes` bytes at `offset`; gives how many were read (fewer only where the file
// ends; none where no file can hold bytes), or -1 when a read fails.
std::int64_t read_at(reading_file file, std::uint64_t offset, void* out, std::size_t bytes);

// The file's size, or -1.
std::int64_t size_of(reading_file file);

}  // namespace quellix
