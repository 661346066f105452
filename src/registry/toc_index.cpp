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

// The reference walk reads its names one by one, so that comparing the two walks checks the
// faster reading of names too.
bool read_names(toc_cursor& c, std::uint32_t count, std::u16string_view suffix, directory_index& index,
                bool one_by_one) {
  // Every string takes at least its 4-byte length: a count that the bytes cannot hold fails
  // here, before anything is reserved for it.
  if (c.failed || count > (c.size - c.pos) / 4) return false;
  index.names = std::make_unique_for_overwrite<toc_name[]>(count);
  index.name_count = count;
  return one_by_one ? read_toc_names_one_by_one(c, count, suffix, index.names.get(), index.any_suffix)
                    : read_toc_names(c, count, suffix, index.names.get(), index.any_suffix);
}

index_walk parse(const unsigned char* bytes, std::size_t size, std::u16string_view suffix, directory_index& index,
                 bool reference) {
  // A table of contents gives the index size in 32 bits; string offsets are kept in 32 bits.
  if (size > UINT32_MAX) return index_walk::damaged;
  toc_cursor c{bytes, size, 0, false};
  std::uint32_t string_count = 0;
  // The counts put the strings at least 16 bytes into the index, as read_toc_names needs.
  bool ok = read_toc_string(c, index.mount_point, toc_text_chars) && read_u32(c, index.directory_count) &&
            take_bytes(c, std::uint64_t(index.directory_count) * 16, index.directories) &&
            read_u32(c, index.file_count) && take_bytes(c, std::uint64_t(index.file_count) * 12, index.files) &&
            read_u32(c, string_count) && string_count <= toc_max_strings &&
            read_names(c, string_count, suffix, index, reference);
  if (!ok) return index_walk::damaged;
  index.mount_point_length = std::u16string_view(index.mount_point).size();
  index.bytes = bytes;
  return index.directory_count == 0 ? index_walk::no_directories : index_walk::walked;
}

// A file whose name ends in the suffix, placed in the walk without following its chain: the
// directory whose chain holds it and how many links from the chain's start it lies.
struct placed_file {
  std::uint32_t directory;
  std::uint32_t position;
  std::uint32_t file;
};

// Following every file chain in order makes each step wait for the load before it, for
// hundreds of thousands of files of which a few can be reported. When no file is reached by
// more than one link (another file's next link or a directory's first file), the chains are
// disjoint and none that a directory starts loops back, so a directory's chain gives exactly
// the files traced back to it, in the order of their distance from its start. Then only the files whose names match are traced back, each to its directory.
// False for any other index, or when tracing back would cost more than a pass over the
// files (a long chain of matching names, or a loop of files no directory reaches): the chains
// are then followed as they lie.
bool place_candidates(const directory_index& index, std::vector<placed_file>& out) {
  const std::uint32_t files = index.file_count;
  // Who links to each file: toc_none, a file (below `files`), or directory d as files + d.
  // Both counts are below 2^29 (an index is less than 4 GiB), so the three never meet.
  std::vector<std::uint32_t> linked_from(files, toc_none);
  std::vector<std::uint32_t> candidates;
  // One step per file of a game's hundreds of thousands: what the loop reads is held in locals,
  // which the stores into linked_from could otherwise alias.
  std::uint32_t* const from = linked_from.data();
  const toc_name* const names = index.names.get();
  const std::uint32_t name_count = index.name_count;
  const unsigned char* entry = index.files;
  for (std::uint32_t f = 0; f < files; ++f, entry += 12) {
    std::uint32_t own = u32_at(entry);
    std::uint32_t next = u32_at(entry + 4);
    if (next < files) {
      if (from[next] != toc_none) return false;
      from[next] = f;
    }
    if (own < name_count && names[own].has_suffix) candidates.push_back(f);
  }
  for (std::uint32_t d = 0; d < index.directory_count; ++d) {
    std::uint32_t first = u32_at(index.directories + std::size_t(d) * 16 + 12);
    if (first < files) {
      if (linked_from[first] != toc_none) return false;
      linked_from[first] = files + d;
    }
  }
  std::uint32_t budget = files;
  for (std::uint32_t f : candidates) {
    std::uint32_t position = 0;
    std::uint32_t at = linked_from[f];
    for (; at < files; at = linked_from[at], ++position) {
      if (budget-- == 0) return false;
    }
    if (at != toc_none) out.push_back({at - files, position, f});  // else no directory reaches it
  }
  std::sort(out.begin(), out.end(), [](const placed_file& a, const placed_file& b) {
    return a.directory != b.directory ? a.directory < b.directory : a.position < b.position;
  });
  return true;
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

  // Reports each directory's files from `placed` (see place_candidates) instead of following
  // its file chain.
  void use_placed(std::vector<placed_file> placed) {
    placed_ = std::move(placed);
    use_placed_ = true;
  }

  // Follows the file chains link by link, with room to mark each file reached.
  void use_chains() { reached_.assign(index_.file_count, false); }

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
    // The directory's path is put together only once a file of it is to be reported: most
    // directories hold none.
    std::size_t base = 0;
    bool built = false;
    auto report = [&](std::uint32_t file) {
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
    };
    if (use_placed_) {
      auto [first, last] = std::equal_range(placed_.begin(), placed_.end(), placed_file{directory, 0, 0},
                                            [](const placed_file& a, const placed_file& b) {
                                              return a.directory < b.directory;
                                            });
      for (auto p = first; p != last; ++p) report(p->file);
      return;
    }
    // A file is reported from the first directory whose chain reaches it, and a chain is left
    // where it meets a file already reached: no link is followed twice, whatever the
    // directories share and however the chains loop.
    for (std::uint32_t file = field(directory, 3); file < index_.file_count && !reached_[file];
         file = file_field(file, 1)) {
      reached_[file] = true;
      report(file);
    }
  }

  const directory_index& index_;
  toc_file_fn found_;
  void* context_;
  std::vector<bool> visited_;
  std::vector<std::uint32_t> prefix_of_;
  std::vector<std::uint16_t> path_length_;
  std::vector<placed_file> placed_;
  bool use_placed_ = false;
  std::vector<bool> reached_;  // files a chain has reached, when following chains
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

namespace {

index_walk walk(const unsigned char* bytes, std::size_t size, std::u16string_view name_suffix, toc_file_fn found,
                void* context, bool reference) noexcept {
  try {
    directory_index index;
    index_walk parsed = parse(bytes, size, name_suffix, index, reference);
    if (parsed != index_walk::walked) return parsed;
    // Only a name can make a report; without one that passes the filter the walk would
    // report nothing.
    if (!index.any_suffix) return index_walk::walked;
    index_walker walker(index, found, context);
    std::vector<placed_file> placed;
    if (!reference && place_candidates(index, placed)) {
      walker.use_placed(std::move(placed));
    } else {
      walker.use_chains();
    }
    walker.run();
    return index_walk::walked;
  } catch (const std::bad_alloc&) {
    return index_walk::out_of_memory;
  }
}

}  // namespace

index_walk walk_directory_index(const unsigned char* bytes, std::size_t size, std::u16string_view name_suffix,
                                toc_file_fn found, void* context) noexcept {
  return walk(bytes, size, name_suffix, found, context, false);
}

index_walk walk_directory_index_by_chains(const unsigned char* bytes, std::size_t size,
                                          std::u16string_view name_suffix, toc_file_fn found,
                                          void* context) noexcept {
  return walk(bytes, size, name_suffix, found, context, true);
}

}  // namespace quellix
