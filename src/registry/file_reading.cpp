/*
 * Puts each platform's file calls behind one handle type: open, read at an offset, size, and an
 * identity taken without opening the file. An open or read that fails records the platform's code
 * in a per-thread value that last_reading_error gives back. Identities hold times as 100 ns ticks:
 * Windows FILETIME values as they stand, elsewhere converted from timespec, and file_clock_now
 * uses the same clock. Device-named containers are refused before any system call on every
 * platform.
 */
#include "registry/file_reading.h"

#include <string>
#include <string_view>

#include "base/path_rule.h"
#include "base/platform_path.h"
#include "base/text.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>
#endif

namespace quellix {

bool same_file_state(const file_identity& a, const file_identity& b) {
  // Both sides must be known, so two failed identify_file calls never match; on Windows file_id is
  // always 0, so size and the two times decide.
  return a.known && b.known && a.size == b.size && a.last_write == b.last_write && a.other_time == b.other_time &&
         a.file_id == b.file_id;
}

namespace {
// Per thread, so each scanning thread reads back its own failure.
thread_local std::uint32_t reading_error = 0;

// A container named as a device (COM1.utoc) is one the engine opens as the device: the scan
// leaves it unread, with the reason, wherever it runs, so that the tools list what the module
// indexes.
bool named_as_device(const char* path) {
  std::string_view text(path);
  const std::size_t slash = text.find_last_of("\\/");
  std::u16string name;
  // A name that does not convert to UTF-16 is not taken as a device, and the open goes on.
  if (!utf16_of(slash == std::string_view::npos ? text : text.substr(slash + 1), name)) return false;
  return reserved_device_name(name) != 0;
}
}  // namespace

std::uint32_t last_reading_error() { return reading_error; }

#ifdef _WIN32

namespace {
HANDLE as_handle(reading_file f) { return reinterpret_cast<HANDLE>(f.handle); }
}  // namespace

reading_file open_for_reading(const char* path) {
  // Cleared first, so that a failure before this open is not reported for it.
  reading_error = 0;
  if (named_as_device(path)) {
    reading_error = device_name_error;
    return {-1};
  }
  std::wstring wide;
  try {
    wide = platform_path(std::string_view(path));
  } catch (...) {
    reading_error = ERROR_NOT_ENOUGH_MEMORY;
    return {-1};
  }
  if (wide.empty()) {
    reading_error = ERROR_INVALID_NAME;
    return {-1};
  }
  // The sharing fopen gives: a game writing a pak while it is scanned is not refused.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reading_error = GetLastError();
    return {-1};
  }
  // INVALID_HANDLE_VALUE is itself -1 and is never returned here, so -1 means not open on both
  // platforms.
  return {reinterpret_cast<std::intptr_t>(h)};
}

bool is_open(reading_file f) { return f.handle != -1; }

void close_file(reading_file f) {
  if (is_open(f)) CloseHandle(as_handle(f));
}

std::int64_t read_at(reading_file f, std::uint64_t offset, void* out, std::size_t bytes) {
  if (offset > std::uint64_t(INT64_MAX) - bytes) return 0;  // no file holds bytes there
  std::size_t done = 0;
  while (done < bytes) {
    // The position travels in the OVERLAPPED, so the handle's own file pointer plays no part.
    OVERLAPPED at{};
    std::uint64_t from = offset + done;
    at.Offset = DWORD(from);
    at.OffsetHigh = DWORD(from >> 32);
    // ReadFile takes a 32-bit count, so reads go in chunks of at most 2^30 bytes: a 3 GiB read
    // takes three calls.
    DWORD want = DWORD(bytes - done > 0x40000000 ? 0x40000000 : bytes - done);
    DWORD got = 0;
    if (!ReadFile(as_handle(f), static_cast<char*>(out) + done, want, &got, &at)) {
      // Reading at or past the end reports ERROR_HANDLE_EOF; that is the file's end, and the bytes
      // read so far are given.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      reading_error = GetLastError();
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return std::int64_t(done);
}

std::int64_t size_of(reading_file f) {
  LARGE_INTEGER size;
  return GetFileSizeEx(as_handle(f), &size) ? std::int64_t(size.QuadPart) : -1;
}

namespace {
std::int64_t ticks(FILETIME t) { return std::int64_t(std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime); }
}  // namespace

file_identity identify_file(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  std::wstring wide;
  try {
    wide = platform_path(std::string_view(path));
  } catch (...) {
    return {};
  }
  if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return {};
  // Creation time stands in as other_time; no file id is taken, so it stays 0.
  return {true, std::uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow, ticks(data.ftLastWriteTime),
          ticks(data.ftCreationTime), 0};
}

std::int64_t file_clock_now() {
  FILETIME now;
  // System time in the same 100 ns steps as file times, so it compares with last_write directly.
  GetSystemTimeAsFileTime(&now);
  return ticks(now);
}

#else

reading_file open_for_reading(const char* path) {
  reading_error = 0;
  if (named_as_device(path)) {
    reading_error = device_name_error;
    return {-1};
  }
  int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  // A failed open already gives -1, the not-open value, so only the error code needs setting.
  if (descriptor == -1) reading_error = std::uint32_t(errno);
  return {descriptor};
}

bool is_open(reading_file f) { return f.handle != -1; }

void close_file(reading_file f) {
  if (is_open(f)) ::close(int(f.handle));
}

std::int64_t read_at(reading_file f, std::uint64_t offset, void* out, std::size_t bytes) {
  if (offset > std::uint64_t(INT64_MAX) - bytes) return 0;  // no file holds bytes there
  std::size_t done = 0;
  while (done < bytes) {
    ssize_t got = ::pread(int(f.handle), static_cast<char*>(out) + done, bytes - done, off_t(offset + done));
    if (got < 0) {
      // A read broken by a signal is tried again from the same place.
      if (errno == EINTR) continue;
      reading_error = std::uint32_t(errno);
      return -1;
    }
    if (got == 0) break;
    done += std::size_t(got);
  }
  return std::int64_t(done);
}

std::int64_t size_of(reading_file f) {
  struct stat info;
  return ::fstat(int(f.handle), &info) == 0 ? std::int64_t(info.st_size) : -1;
}

namespace {
// Seconds times 10^7 plus nanoseconds over 100: 1.5 s gives 15000000 ticks.
std::int64_t ticks(const timespec& t) { return std::int64_t(t.tv_sec) * 10000000 + t.tv_nsec / 100; }
}  // namespace

file_identity identify_file(const char* path) {
  struct stat info;
  if (::stat(path, &info) != 0) return {};
  // Status change time serves as other_time and the inode as file_id.
  return {true, std::uint64_t(info.st_size), ticks(info.st_mtim), ticks(info.st_ctim), std::uint64_t(info.st_ino)};
}

std::int64_t file_clock_now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return ticks(now);
}

#endif

}  // namespace quellix
