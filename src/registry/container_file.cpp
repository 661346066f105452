#include "registry/container_file.h"

#include <cstdint>
#include <new>

#include "registry/file_reading.h"
#include "registry/toc_header.h"

namespace quellix {
namespace {

struct reading_context {
  reading_file file;
  bool came_short = false;  // a read met the end of the file
};

bool read_u32_from_file(void* context, std::uint64_t offset, std::uint32_t& value) {
  auto& r = *static_cast<reading_context*>(context);
  unsigned char b[4];
  std::int64_t got = read_at(r.file, offset, b, sizeof b);
  if (got != std::int64_t(sizeof b)) {
    r.came_short = got >= 0;
    return false;
  }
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
  reading_file file;
  ~file_closer() { close_file(file); }
};

bool hold(container_scratch& scratch, std::uint32_t bytes) {
  try {
    if (scratch.index.size() < bytes) scratch.index.resize(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    std::vector<unsigned char>().swap(scratch.index);
    return false;
  }
}

// Where the index lies, and its bytes in `scratch`, from no more reads than a header and an
// index take. The rules place nothing past the end of the file, but the file's size is asked
// only when it can matter: when a read meets the end, and before the thread's block grows, so
// that a header claiming an index of gigabytes costs nothing.
container_scan read_index(reading_file f, container_scratch& scratch, toc_index_location& where) {
  unsigned char header[toc_header_bytes];
  std::int64_t got = read_at(f, 0, header, sizeof header);
  if (got < 0) return container_scan::unread;
  if (got < std::int64_t(sizeof header)) return container_scan::too_small;
  reading_context unsized{f};
  where = locate_directory_index(header, UINT64_MAX, read_u32_from_file, &unsized);
  bool sized = false;
  auto locate_within_size = [&] {
    std::int64_t size = size_of(f);
    if (size < 0) return false;
    reading_context context{f};
    where = locate_directory_index(header, std::uint64_t(size), read_u32_from_file, &context);
    sized = true;
    return true;
  };
  bool grows = where.layout == toc_layout::indexed && where.size > scratch.index.size();
  if ((unsized.came_short || grows) && !locate_within_size()) return container_scan::unread;
  for (;;) {
    if (where.layout != toc_layout::indexed) return from_layout(where.layout);
    if (!hold(scratch, where.size)) return container_scan::unread;
    got = read_at(f, where.offset, scratch.index.data(), where.size);
    if (got == std::int64_t(where.size)) return container_scan::walked;
    // Short: past the end, unless the size said it fits (then the file was cut meanwhile).
    if (got < 0 || sized || !locate_within_size()) return container_scan::unread;
  }
}

}  // namespace

container_scan scan_container_file(const char* path, std::u16string_view name_suffix, toc_file_fn found,
                                   void* context, container_scratch& scratch) noexcept {
  file_closer f{open_for_reading(path)};
  if (!is_open(f.file)) return container_scan::unopened;
  toc_index_location where;
  container_scan read = read_index(f.file, scratch, where);
  if (read != container_scan::walked) return read;
  return from_walk(walk_directory_index(scratch.index.data(), where.size, name_suffix, found, context));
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
