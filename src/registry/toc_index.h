#pragma once
// The directory index of a .utoc file: mount point, directory and file entries, strings, and
// the depth-first walk that reports every file it names.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quellix {

inline constexpr std::uint32_t toc_none = 0xFFFFFFFFu;       // "no link" in every link and name
inline constexpr std::uint32_t toc_max_strings = 1000000;    // more abandon the container
inline constexpr std::size_t toc_text_chars = 512;           // mount point, names, joined paths

// Receives each file of the index: the container's mount point and the file's path inside
// the container (directory path and file name joined). Both views are also terminated
// (data()[size()] is 0) and valid for the call only.
using toc_file_fn = void (*)(void* context, std::u16string_view mount_point, std::u16string_view relative_path);

enum class index_walk {
  walked,          // every directory reachable from the root was visited once
  no_directories,  // a well-formed index without directories: adds nothing
  damaged,         // a read past the end or too many strings: nothing was reported
  out_of_memory,   // nothing was reported
};

// Parses the index bytes and walks them: a directory's files before its subdirectories, a
// subtree before its next sibling. Each directory is visited at most once, so an index whose
// links form cycles or share a directory still ends. A directory's files are its file chain up
// to the first file an earlier chain (or its own) already reached: in a well-formed index every
// file has one link to it and this is the whole chain; in a damaged one whose directories
// share files or whose chains loop, each file is reported once, from the first directory that
// reaches it, and the walk stays linear in the index size. Every file whose path fits 511
// characters and whose name ends in `name_suffix` (ASCII letters folded; empty: any name) is
// reported. Reports come only after the whole index was read successfully.
//
// The suffix is tested on the name as it lies in the index, before any path is put together:
// a game container names hundreds of thousands of files, of which a few are worlds.
index_walk walk_directory_index(const unsigned char* index, std::size_t size, std::u16string_view name_suffix,
                                toc_file_fn found, void* context) noexcept;

// The same walk reading the strings one length after another and following every file chain
// link by link, as the index lies (each file still reported at most once): the reference
// walk_directory_index must agree with, report for report, on every index.
index_walk walk_directory_index_by_chains(const unsigned char* index, std::size_t size,
                                          std::u16string_view name_suffix, toc_file_fn found,
                                          void* context) noexcept;

// A read position over the index bytes. Once a read has failed, every later read fails.
struct toc_cursor {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
  bool failed;
};

// Reads one serialized string (signed 32-bit length L; L > 0: L bytes, each one character;
// L < 0: -L UTF-16 code units; 0: empty) into a buffer of `chars` characters: at most
// chars - 1 are kept, and the text ends at its first zero. The cursor moves past the whole
// string even when the copy is cut. False when the string leaves the bytes.
bool read_toc_string(toc_cursor& cursor, char16_t* buffer, std::size_t chars);

}  // namespace quellix
