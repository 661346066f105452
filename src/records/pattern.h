// Byte patterns with wildcards, as signatures carry them: "48 8B 05 ?? ?? ?? ?? C3".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellix {

constexpr std::size_t pattern_max_bytes = 256;

struct byte_pattern {
  std::vector<std::uint8_t> bytes;  // the byte wanted, 0 where any byte goes
  std::vector<bool> fixed;          // false for "??"
};

// Parses bytes in hex separated by blanks, "??" for any byte. At most pattern_max_bytes and at
// least one fixed byte. False with the reason otherwise.
bool parse_pattern(std::string_view text, byte_pattern* out, std::string* reason);

// The pattern as parse_pattern reads it: upper-case pairs and "??" separated by one blank.
std::string pattern_text(const byte_pattern& pattern);

bool pattern_matches_at(const byte_pattern& pattern, const std::uint8_t* data);

// Finds the pattern in data[0, size): the number of places it matches, counted up to `limit`,
// and in *first the position of the first.
std::size_t find_pattern(const std::uint8_t* data, std::size_t size, const byte_pattern& pattern, std::size_t limit,
                         std::size_t* first);

struct pattern_hits {
  std::size_t count = 0;  // up to the limit
  std::size_t first = 0;  // valid when count > 0
};

// Finds every pattern in data[0, size) in one pass over the bytes, as find_pattern finds each:
// a record's signatures cost one read of the code, not one each.
std::vector<pattern_hits> find_patterns(const std::uint8_t* data, std::size_t size, const std::vector<const byte_pattern*>& patterns,
                                        std::size_t limit);

}  // namespace quellix
