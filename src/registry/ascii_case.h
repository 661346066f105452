#pragma once
// Case folding as the C locale's wide-character comparison does it: only the ASCII letters
// A-Z/a-z are folded; every other character (accented letters included) compares as itself.
//
// Every insert and lookup of the world table folds whole paths, so texts are also folded four
// UTF-16 code units at a time, one 64-bit word holding them in 16-bit lanes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quellix {

constexpr char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

constexpr std::uint64_t in_every_lane(std::uint16_t v) { return 0x0001000100010001u * v; }

// ascii_lower applied to each of the four 16-bit lanes of `units`.
constexpr std::uint64_t ascii_lower_lanes(std::uint64_t units) {
  constexpr std::uint64_t high = in_every_lane(0x8000);
  // With each lane's top bit cleared, adding 0x8000 - x carries into the top bit exactly when
  // the lane is at least x, and never into the next lane.
  std::uint64_t low = units & ~high;
  std::uint64_t from_a = low + in_every_lane(0x8000 - u'A');
  std::uint64_t past_z = low + in_every_lane(0x8000 - u'Z' - 1);
  std::uint64_t upper = from_a & ~past_z & ~units & high;
  return units | (upper >> 10);  // the top bit moved down to 0x20: 'A' | 0x20 == 'a'
}

// Up to four code units from `text` in the low lanes of a word, the lanes above them zero.
inline std::uint64_t load_lanes(const char16_t* text, std::size_t units) {
  std::uint64_t word = 0;
  std::memcpy(&word, text, units * sizeof(char16_t));
  return word;
}

// Whether the first `units` code units of `a` and `b` are equal ignoring ASCII case.
inline bool equal_ignoring_ascii_case(const char16_t* a, const char16_t* b, std::size_t units) {
  std::size_t i = 0;
  for (; units - i >= 4; i += 4) {
    if (ascii_lower_lanes(load_lanes(a + i, 4)) != ascii_lower_lanes(load_lanes(b + i, 4))) return false;
  }
  return i == units ||
         ascii_lower_lanes(load_lanes(a + i, units - i)) == ascii_lower_lanes(load_lanes(b + i, units - i));
}

}  // namespace quellix
