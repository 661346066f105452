#pragma once
// Case folding as the C locale's wide-character comparison does it: only the ASCII letters
// A-Z/a-z are folded; every other character (accented letters included) compares as itself.
//
// Every insert and lookup of the world table folds whole paths, so texts are also folded four
// UTF-16 code units at a time, one 64-bit word holding them in 16-bit lanes.

#include <bit>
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
  if (units >= 4) {
    std::memcpy(&word, text, sizeof word);
    return word;
  }
  // Fixed-size loads: a copy of a length known only at run time is a call to memcpy.
  unsigned shift = 0;
  if (units & 2) {
    std::uint32_t pair;
    std::memcpy(&pair, text, sizeof pair);
    word = pair;
    shift = 32;
  }
  if (units & 1) word |= std::uint64_t(text[units - 1]) << shift;
  return word;
}

// The lanes of `units` that equal `unit`, each marked by its top bit (0x8000) and no other.
constexpr std::uint64_t lanes_equal(std::uint64_t units, char16_t unit) {
  constexpr std::uint64_t high = in_every_lane(0x8000);
  std::uint64_t x = units ^ in_every_lane(unit);
  // A lane's low 15 bits plus 0x7FFF carry into its top bit exactly when they are not all zero.
  std::uint64_t nonzero = ((x & ~high) + in_every_lane(0x7FFF)) | x;
  return ~nonzero & high;
}

// Calls `at(i)` for each place i where `text` holds `unit`, in order, until one gives true;
// gives whether one did. Four code units are tested at once: made for units a text holds few of.
template <class At>
bool any_place_of(const char16_t* text, std::size_t size, char16_t unit, At&& at) {
  std::size_t i = 0;
  for (; size - i >= 4; i += 4) {
    for (std::uint64_t marks = lanes_equal(load_lanes(text + i, 4), unit); marks != 0; marks &= marks - 1) {
      if (at(i + std::size_t(std::countr_zero(marks)) / 16)) return true;
    }
  }
  for (; i < size; ++i) {
    if (text[i] == unit && at(i)) return true;
  }
  return false;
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
