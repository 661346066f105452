#include "registry/container_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "registry/toc_header.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#endif

namespace quellix {
namespace {

// The one place that knows how each C runtime seeks past 2 GiB.
bool seek_to(std::FILE* f, std::uint64_t offset, int whence) {
  if (offset > std::uint64_t(INT64_MAX)) return false;
#ifdef _WIN32
  return _fseeki64(f, static_cast<__int64>(offset), whence) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), whence) == 0;
#endif
}

// The size of an open file from its descriptor: one call, where seeking to its end takes two.
std::int64_t file_size(std::FILE* f) {
#ifdef _WIN32
  return _filelengthi64(_fileno(f));
#else
  struct stat info;
  return fstat(fileno(f), &info) == 0 ? std::int64_t(info.st_size) : -1;
#endif
}

bool read_at(std::FILE* f, std::uint64_t offset, void* out, std::size_t bytes) {
  return seek_to(f, offset, SEEK_SET) && std::fread(out, 1, bytes, f) == bytes;
}

bool read_u32_from_file(void* context, std::uint64_t offset, std::uint32_t& value) {
  unsigned char b[4];
  if (!read_at(static_cast<std::FILE*>(context), offset, b, sizeof b)) return false;
  value = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  return true;
}

container_scan from_layout(toc_layout layout) {
  switch (layout) {
    case toc_layout::indexed: return container_scan::walked;
    case toc_layout::too_small: return container_scan::too_small;
    case toc_layout::bad_magic: return container_scan::bad_magic;
    case toc_layout::overflow: return container_scan::overflow;
    case toc_layout::not_walked: return container_scan::not_walked;
    case toc_layout::unreadable: return container_scan::unread;
  }
  return container_scan::unread;
}

container_scan from_walk(index_walk walk) {
  switch (walk) {
    case index_walk::walked: return container_scan::walked;
    case index_walk::no_directories: return container_scan::no_directories;
    case index_walk::damaged: return container_scan::damaged_index;
    case index_walk::out_of_memory: return container_scan::unread;
  }
  return container_scan::unread;
}

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

container_scan scan_open_file(std::FILE* f, std::u16string_view name_suffix, toc_file_fn found, void* context,
                              container_scratch& scratch) {
  // Reads go straight into our buffers; stdio's own buffer would only add a copy.
  std::setvbuf(f, nullptr, _IONBF, 0);
  std::int64_t size = file_size(f);
  if (size < 0) return container_scan::unread;
  if (std::uint64_t(size) < toc_header_bytes) return container_scan::too_small;
  // A file just opened reads from its start: the header needs no seek.
  unsigned char header[toc_header_bytes];
  if (std::fread(header, 1, sizeof header, f) != sizeof header) return container_scan::unread;
  toc_index_location where = locate_directory_index(header, std::uint64_t(size), read_u32_from_file, f);
  if (where.layout != toc_layout::indexed) return from_layout(where.layout);
  try {
    if (scratch.index.size() < where.size) scratch.index.resize(where.size);
  } catch (const std::bad_alloc&) {
    std::vector<unsigned char>().swap(scratch.index);
    return container_scan::unread;
  }
  if (!read_at(f, where.offset, scratch.index.data(), where.size)) return container_scan::unread;
  return from_walk(walk_directory_index(scratch.index.data(), where.size, name_suffix, found, context));
}

}  // namespace

container_scan scan_container_file(const char* path, std::u16string_view name_suffix, toc_file_fn found,
                                   void* context, container_scratch& scratch) noexcept {
  std::unique_ptr<std::FILE, file_closer> f(std::fopen(path, "rb"));
  if (!f) return container_scan::unopened;
  return scan_open_file(f.get(), name_suffix, found, context, scratch);
}

container_scan scan_container_file(const char* path, std::u16string_view name_suffix, toc_file_fn found,
                                   void* context) noexcept {
  container_scratch scratch;
  return scan_container_file(path, name_suffix, found, context, scratch);
}

container_scan scan_container_bytes(const unsigned char* file, std::size_t size, std::u16string_view name_suffix,
                                    toc_file_fn found, void* context) noexcept {
  toc_index_location where = locate_directory_index(file, size);
  if (where.layout != toc_layout::indexed) return from_layout(where.layout);
  return from_walk(walk_directory_index(file + where.offset, where.size, name_suffix, found, context));
}

}  // namespace quellix
