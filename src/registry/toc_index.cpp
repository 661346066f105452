#include "registry/toc_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "registry/ascii_case.h"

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

// Moves past one serialized string; false when it leaves the bytes.
bool skip_string(toc_cursor& c) {
  std::uint32_t raw = 0;
  if (!read_u32(c, raw)) return false;
  std::int64_t length = std::int32_t(raw);  // -2147483648 stays exact in 64 bits
  std::uint64_t bytes = length < 0 ? std::uint64_t(-length) * 2 : std::uint64_t(length);
  const unsigned char* at = nullptr;
  return take_bytes(c, bytes, at);
}

// Decodes a string that skip_string has already checked, its length field at `at`.
toc_string decode_string(const unsigned char* at, std::size_t limit) {
  std::int64_t length = std::int32_t(u32_at(at));
  bool wide = length < 0;
  std::size_t kept = std::size_t(std::min<std::uint64_t>(std::uint64_t(wide ? -length : length), limit));
  at += 4;
  if (!wide) {
    if (const void* zero = std::memchr(at, 0, kept)) kept = std::size_t(static_cast<const unsigned char*>(zero) - at);
  } else {
    for (std::size_t i = 0; i < kept; ++i) {
      if (at[2 * i] == 0 && at[2 * i + 1] == 0) {
        kept = i;
        break;
      }
    }
  }
  return {at, std::uint16_t(kept), wide};
}

bool next_string(toc_cursor& c, std::size_t limit, toc_string& out) {
  std::size_t start = c.pos;
  if (!skip_string(c)) return false;
  out = decode_string(c.data + start, limit);
  return true;
}

char16_t char_at(const toc_string& s, std::size_t i) {
  return s.wide ? char16_t(s.at[2 * i] | s.at[2 * i + 1] << 8) : char16_t(s.at[i]);
}

bool ends_with_folded(const toc_string& s, std::u16string_view suffix) {
  if (s.length < suffix.size()) return false;
  std::size_t from = s.length - suffix.size();
  for (std::size_t i = suffix.size(); i-- > 0;) {
    if (ascii_lower(char_at(s, from + i)) != ascii_lower(suffix[i])) return false;
  }
  return true;
}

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
  std::vector<std::uint32_t> string_at;  // where each string's length field lies
};

index_walk parse(const unsigned char* bytes, std::size_t size, directory_index& index) {
  // A table of contents gives the index size in 32 bits; string offsets are kept in 32 bits.
  if (size > UINT32_MAX) return index_walk::damaged;
  toc_cursor c{bytes, size, 0, false};
  std::uint32_t string_count = 0;
  bool ok = read_toc_string(c, index.mount_point, toc_text_chars) && read_u32(c, index.directory_count) &&
            take_bytes(c, std::uint64_t(index.directory_count) * 16, index.directories) &&
            read_u32(c, index.file_count) && take_bytes(c, std::uint64_t(index.file_count) * 12, index.files) &&
            read_u32(c, string_count) && string_count <= toc_max_strings;
  if (!ok) return index_walk::damaged;
  index.mount_point_length = std::u16string_view(index.mount_point).size();
  index.bytes = bytes;
  // Every string takes at least its 4-byte length, which bounds what a lying count can reserve.
  index.string_at.reserve(std::min<std::size_t>(string_count, (c.size - c.pos) / 4));
  for (std::uint32_t i = 0; i < string_count; ++i) {
    index.string_at.push_back(std::uint32_t(c.pos));
    if (!skip_string(c)) return index_walk::damaged;
  }
  return index.directory_count == 0 ? index_walk::no_directories : index_walk::walked;
}

// The walk. A directory's path is the path of the directory that pushed it (its prefix)
// followed by its name and "/". Since each directory is visited once, a path is remembered
// as a link to the named directory whose path is its prefix, and rebuilt from those links.
class index_walker {
 public:
  index_walker(const directory_index& index, std::u16string_view name_suffix, toc_file_fn found, void* context)
      : index_(index), name_suffix_(name_suffix), found_(found), context_(context),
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
  bool name(std::uint32_t string, toc_string& out) const {
    if (string >= index_.string_at.size()) return false;
    out = decode_string(index_.bytes + index_.string_at[string], max_text);
    return true;
  }
  std::size_t length_of(std::uint32_t path) const { return path == toc_none ? 0 : path_length_[path]; }

  // Visits one directory and gives what its children take as their prefix.
  std::uint32_t visit(const pending& p) {
    if (p.prefix == overlong_prefix) return overlong_prefix;
    std::uint32_t path = p.prefix;
    if (toc_string own; name(field(p.directory, 0), own)) {
      std::size_t length = length_of(p.prefix) + own.length + 1;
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
      toc_string own;
      name(field(d, 0), own);
      joined_[--end] = u'/';
      end -= own.length;
      widen(own, joined_ + end);
    }
    return length;
  }

  void report_files(std::uint32_t directory, std::uint32_t path) {
    std::uint32_t file = field(directory, 3);
    if (file == toc_none || file >= index_.file_count) return;
    std::size_t base = build(path);
    for (std::uint32_t n = 0; n < index_.file_count && file < index_.file_count; ++n) {
      toc_string own;
      if (name(file_field(file, 0), own) && base + own.length <= max_text && ends_with_folded(own, name_suffix_)) {
        widen(own, joined_ + base);
        joined_[base + own.length] = 0;
        found_(context_, std::u16string_view(index_.mount_point, index_.mount_point_length),
               std::u16string_view(joined_, base + own.length));
      }
      file = file_field(file, 1);
    }
  }

  const directory_index& index_;
  std::u16string_view name_suffix_;
  toc_file_fn found_;
  void* context_;
  std::vector<bool> visited_;
  std::vector<std::uint32_t> prefix_of_;
  std::vector<std::uint16_t> path_length_;
  char16_t joined_[toc_text_chars];
};

}  // namespace

bool read_toc_string(toc_cursor& cursor, char16_t* buffer, std::size_t chars) {
  toc_string s;
  if (!next_string(cursor, chars - 1, s)) return false;
  widen(s, buffer);
  buffer[s.length] = 0;
  return true;
}

index_walk walk_directory_index(const unsigned char* bytes, std::size_t size, std::u16string_view name_suffix,
                                toc_file_fn found, void* context) noexcept {
  try {
    directory_index index;
    index_walk parsed = parse(bytes, size, index);
    if (parsed != index_walk::walked) return parsed;
    index_walker(index, name_suffix, found, context).run();
    return index_walk::walked;
  } catch (const std::bad_alloc&) {
    return index_walk::out_of_memory;
  }
}

}  // namespace quellix
