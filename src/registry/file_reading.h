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

// Opens `path` (UTF-8, any length) for reading.
reading_file open_for_reading(const char* path);
bool is_open(reading_file file);
void close_file(reading_file file);

// Reads up to `bytes` bytes at `offset`; gives how many were read (fewer only where the file
// ends; none where no file can hold bytes), or -1 when a read fails.
std::int64_t read_at(reading_file file, std::uint64_t offset, void* out, std::size_t bytes);

// The file's size, or -1.
std::int64_t size_of(reading_file file);

// What tells one state of a container file from another without reading it: what a folder
// listing gives for free, and what else the system offers at the same price. Times are in
// 100 ns steps on the system's own clock (file_clock_now's).
struct file_identity {
  bool known = false;            // false: nothing was learnt, and it equals nothing
  std::uint64_t size = 0;
  std::int64_t last_write = 0;
  std::int64_t other_time = 0;   // creation time on Windows, status change time elsewhere
  std::uint64_t file_id = 0;     // the inode where the listing gives one, else 0
};

bool same_file_state(const file_identity& a, const file_identity& b);

// The identity of the file at `path`, asked of the system without opening it; unknown when it
// cannot be had.
file_identity identify_file(const char* path);

// Now, on the clock file times are written with.
std::int64_t file_clock_now();

// The platform's code for the last open or read of this thread that failed since the last open
// (0 when none did), for platform_reason.
std::uint32_t last_reading_error();

}  // namespace quellix
