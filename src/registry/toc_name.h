#pragma once
// The strings that end a directory index, read once into records the walk can use without
// decoding them again: where each string's characters lie, how many its text keeps, and
// whether that text ends in the walk's name suffix.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registry/toc_index.h"

namespace quellix {

struct toc_name {
  std::uint32_t at;       // offset of the characters in the index
  std::uint16_t length;   // characters of the text: up to the first zero, at most 511
  bool wide;              // UTF-16 code units rather than 8-bit characters
  bool has_suffix;        // the text ends in the suffix, ASCII letters folded
};

// The names pass writes each record as one little-endian word in this layout.
static_assert(sizeof(toc_name) == 8 && offsetof(toc_name, length) == 4 && offsetof(toc_name, wide) == 6 &&
              offsetof(toc_name, has_suffix) == 7);

// Reads `count` serialized strings from the cursor into `out` (room for `count`); gives
// whether any text ends in `suffix`. False when a string leaves the bytes. The cursor must
// stand at least 8 bytes into the index, as it does after the counts: 8-bit names are tested
// a word at a time, with words that may begin before a name's first character.
bool read_toc_names(toc_cursor& cursor, std::uint32_t count, std::u16string_view suffix, toc_name* out,
                    bool& any_suffix);

// The same, stepping from one length to the next: the plain reading the other must agree with.
bool read_toc_names_one_by_one(toc_cursor& cursor, std::uint32_t count, std::u16string_view suffix,
                               toc_name* out, bool& any_suffix);

}  // namespace quellix
