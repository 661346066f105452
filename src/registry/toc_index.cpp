#include "registry/toc_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "registry/ascii_case.h"
#include "registry/toc_name.h"

namespace quellix {
namespace {

constexpr std::size_t max_text = toc_text_chars - 1;
constexpr std::uint32_t overlong_prefix = 0xFFFFFFFEu;  // an ancestor's path did not fit

std::uint32_t u32_at(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

bool read_u32(toc_cursor& c, std::uint32_t& value) {
  if (c.failed || c.size - c.pos < 4) {
    c.failed = true;
    return false;
  }
  value = u32_at(c.data + c.pos);
  c.pos += 4;
  return true;
}

// Moves past `bytes` bytes, giving where they begin; fails when they are not all there.
bool take_bytes(toc_cursor& c, std::uint64_t bytes, const unsigned char*& at) {
  if (c.failed || bytes > c.size - c.pos) {
    c.failed = true;
    return false;
  }
  at = c.data + c.pos;
  c.pos += std::size_t(bytes);
  return true;
}

// A string of the index as a 512-character buffer would hold it (at most 511 characters, up
// to the first zero), decoded where it lies in the index bytes rather than copied.
struct toc_string {
  const unsigned char* at;
  std::uint16_t length;
  bool wide;
};

void widen(const toc_string& s, char16_t* out) {
  if (s.wide) {
    for (std::size_t i = 0; i < s.length; ++i) out[i] = char16_t(s.at[2 * i] | s.at[2 * i + 1] << 8);
  } else {
    for (std::size_t i = 0; i < s.length; ++i) out[i] = char16_t(s.at[i]);
  }
}

struct directory_index {
  char16_t mount_point[toc_text_chars];
  std::size_t mount_point_length;
  std::uint32_t directory_count;
  const unsigned char* directories;  // 16 bytes each: name, first child, next sibling, first file
  std::uint32_t file_count;
  const unsigned char* files;  // 12 bytes each: name, next file, unused
  const unsigned char* bytes;
  // Every string decoded and tested once, in the pass that has to step over them all anyway,
  // however many files and directories share it.
  std::unique_ptr<toc_name[]> names;
  std::uint32_t name_count = 0;
  bool any_suffix = false;  // some name ends in the suffix
};

bool read_names(toc_cursor& c, std::uint32_t count, std::u16string_view suffix, directory_index& index) {
  // Every string takes at least its 4-byte length: a count that the bytes cannot hold fails
  // here, before anything is reserved for it.
  if (c.failed || count > (c.size - c.pos) / 4) return false;
  index.names = std::make_unique_for_overwrite<toc_name[]>(count);
  index.name_count = count;
  return read_toc_names(c, count, suffix, index.names.get(), index.any_suffix);
}

index_walk parse(const unsigned char* bytes, std::size_t size, std::u16string_view suffix, directory_index& index) {
  // A table of contents gives the index size in 32 bits; string offsets are kept in 32 bits.
  if (size > UINT32_MAX) return index_walk::damaged;
  toc_cursor c{bytes, size, 0, false};
  std::uint32_t string_count = 0;
  // The counts put the strings at least 16 bytes into the index, as read_toc_names needs.
  bool ok = read_toc_string(c, index.mount_point, toc_text_chars) && read_u32(c, index.directory_count) &&
            take_bytes(c, std::uint64_t(index.directory_count) * 16, index.directories) &&
            read_u32(c, index.file_count) && take_bytes(c, std::uint64_t(index.file_count) * 12, index.files) &&
            read_u32(c, string_count) && string_count <= toc_max_strings &&
            read_names(c, string_count, suffix, index);
  if (!ok) return index_walk::damaged;
  index.mount_point_length = std::u16string_view(index.mount_point).size();
  index.bytes = bytes;
  return index.directory_count == 0 ? index_walk::no_directories : index_walk::walked;
}

// The walk. A directory's path is the path of the directory that pushed it (its prefix)
// followed by its name and "/". Since each directory is visited once, a path is remembered
// as a link to the named directory whose path is its prefix, and rebuilt from those links.
class index_walker {
 public:
  index_walker(const directory_index& index, toc_file_fn found, void* context)
      : index_(index), found_(found), context_(context),
        visited_(index.directory_count, false), prefix_of_(index.directory_count, toc_none),
        path_length_(index.directory_count, 0) {}

  void run() {
    std::uint64_t room = std::uint64_t(index_.directory_count) + 1;
    std::vector<pending> stack;
    stack.push_back({0, toc_none});
    auto push = [&](std::uint32_t directory, std::uint32_t prefix) {
      if (stack.size() < room) stack.push_back({directory, prefix});
    };
    while (!stack.empty() && stack.size() <= index_.directory_count) {
      pending top = stack.back();
      stack.pop_back();
      if (top.directory >= index_.directory_count || visited_[top.directory]) continue;
      visited_[top.directory] = true;
      std::uint32_t path = visit(top);
      std::uint32_t sibling = field(top.directory, 2);
      std::uint32_t child = field(top.directory, 1);
      if (sibling != toc_none) push(sibling, top.prefix);
      if (child != toc_none) push(child, path);
    }
  }

 private:
  struct pending {
    std::uint32_t directory;
    std::uint32_t prefix;  // the named directory whose path is the prefix, toc_none, or overlong
  };

  std::uint32_t field(std::uint32_t directory, int k) const {
    return u32_at(index_.directories + std::size_t(directory) * 16 + std::size_t(k) * 4);
  }
  std::uint32_t file_field(std::uint32_t file, int k) const {
    return u32_at(index_.files + std::size_t(file) * 12 + std::size_t(k) * 4);
  }
  const toc_name* name(std::uint32_t string) const {
    return string < index_.name_count ? &index_.names[string] : nullptr;
  }
  toc_string text(const toc_name& n) const { return {index_.bytes + n.at, n.length, n.wide}; }
  std::size_t length_of(std::uint32_t path) const { return path == toc_none ? 0 : path_length_[path]; }

  // Visits one directory and gives what its children take as their prefix.
  std::uint32_t visit(const pending& p) {
    if (p.prefix == overlong_prefix) return overlong_prefix;
    std::uint32_t path = p.prefix;
    if (const toc_name* own = name(field(p.directory, 0))) {
      std::size_t length = length_of(p.prefix) + own->length + 1;
      // A path that does not fit cannot be named correctly: nothing below it is indexed.
      if (length > max_text) return overlong_prefix;
      prefix_of_[p.directory] = p.prefix;
      path_length_[p.directory] = std::uint16_t(length);
      path = p.directory;
    }
    report_files(p.directory, path);
    return path;
  }

  // Writes the path of `path` (a named directory or toc_none) into joined_; gives its length.
  std::size_t build(std::uint32_t path) {
    std::size_t length = length_of(path);
    std::size_t end = length;
    for (std::uint32_t d = path; d != toc_none; d = prefix_of_[d]) {
      toc_string own = text(*name(field(d, 0)));
      joined_[--end] = u'/';
      end -= own.length;
      widen(own, joined_ + end);
    }
    return length;
  }

  void report_files(std::uint32_t directory, std::uint32_t path) {
    std::uint32_t file = field(directory, 3);
    // The directory's path is put together only once a file of it is to be reported: most
    // directories hold none.
    std::size_t base = 0;
    bool built = false;
    for (std::uint32_t n = 0; n < index_.file_count && file < index_.file_count; ++n) {
      const toc_name* own = name(file_field(file, 0));
      if (own && own->has_suffix && length_of(path) + own->length <= max_text) {
        if (!built) {
          base = build(path);
          built = true;
        }
        widen(text(*own), joined_ + base);
        joined_[base + own->length] = 0;
        found_(context_, std::u16string_view(index_.mount_point, index_.mount_point_length),
               std::u16string_view(joined_, base + own->length));
      }
      file = file_field(file, 1);
    }
  }

  const directory_index& index_;
  toc_file_fn found_;
  void* context_;
  std::vector<bool> visited_;
  std::vector<std::uint32_t> prefix_of_;
  std::vector<std::uint16_t> path_length_;
  char16_t joined_[toc_text_chars];
};

}  // namespace

bool read_toc_string(toc_cursor& cursor, char16_t* buffer, std::size_t chars) {
  std::uint32_t raw = 0;
  if (!read_u32(cursor, raw)) return false;
  std::int64_t length = std::int32_t(raw);  // -2147483648 stays exact in 64 bits
  bool wide = length < 0;
  std::uint64_t units = std::uint64_t(wide ? -length : length);
  const unsigned char* at = nullptr;
  if (!take_bytes(cursor, wide ? units * 2 : units, at)) return false;
  std::size_t kept = std::size_t(std::min<std::uint64_t>(units, chars - 1));
  std::size_t i = 0;
  if (wide) {
    for (; i < kept && (at[2 * i] | at[2 * i + 1]) != 0; ++i) buffer[i] = char16_t(at[2 * i] | at[2 * i + 1] << 8);
  } else {
    for (; i < kept && at[i] != 0; ++i) buffer[i] = char16_t(at[i]);
  }
  buffer[i] = 0;
  return true;
}

index_walk walk_directory_index(const unsigned char* bytes, std::size_t size, std::u16string_view name_suffix,
                                toc_file_fn found, void* context) noexcept {
  try {
    directory_index index;
    index_walk parsed = parse(bytes, size, name_suffix, index);
    if (parsed != index_walk::walked) return parsed;
    // Only a name can make a report; without one that passes the filter the walk would
    // report nothing.
    if (index.any_suffix) index_walker(index, found, context).run();
    return index_walk::walked;
  } catch (const std::bad_alloc&) {
    return index_walk::out_of_memory;
  }
}

}  // namespace quellix
