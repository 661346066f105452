// Folding four code units at once must agree with folding each alone, for every code unit in
// every lane, whatever its neighbours (a carry between lanes would show as a neighbour changing).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "registry/ascii_case.h"

namespace quellix {
namespace {

std::uint64_t lanes_of(const char16_t (&units)[4]) { return load_lanes(units, 4); }

TEST(AsciiCase, EveryCodeUnitFoldsInEveryLaneAsAlone) {
  constexpr char16_t neighbours[] = {0x0000, u'A', u'z', u'@', u'[', 0x7FFF, 0x8000, 0xFFFF};
  for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
    for (int lane = 0; lane < 4; ++lane) {
      for (char16_t n : neighbours) {
        char16_t units[4] = {n, n, n, n};
        units[lane] = char16_t(c);
        char16_t folded[4];
        for (int i = 0; i < 4; ++i) folded[i] = ascii_lower(units[i]);
        ASSERT_EQ(ascii_lower_lanes(lanes_of(units)), lanes_of(folded)) << std::hex << c << " lane " << lane;
      }
    }
  }
}

TEST(AsciiCase, EqualIgnoringCaseAtEveryLengthAndPosition) {
  const std::u16string base = u"/Game/Maps/Some_Level9";
  for (std::size_t length = 0; length <= base.size(); ++length) {
    std::u16string upper = base;
    for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    EXPECT_TRUE(equal_ignoring_ascii_case(base.data(), upper.data(), length)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::u16string other = upper;
      other[at] = u'#';
      EXPECT_FALSE(equal_ignoring_ascii_case(base.data(), other.data(), length)) << length << " " << at;
    }
    // A change just past the compared units goes unseen.
    std::u16string past = base + u"x";
    past[length] = u'#';
    EXPECT_TRUE(equal_ignoring_ascii_case(base.data(), past.data(), length)) << length;
  }
}

// A lane is marked exactly when it holds the unit: a mark carried into the lane above a match
// would cut a text short at a zero that is not there.
TEST(AsciiCase, EveryPlaceOfAUnitIsFoundAndNoOther) {
  constexpr char16_t units[] = {0x0000, 0x0001, u'/', 0x7FFF, 0x8000, 0x802F, 0xFFFF};
  for (char16_t unit : units) {
    for (char16_t other : units) {
      if (other == unit) continue;
      // Every pattern of the unit and another among the first 9 code units, searched over every
      // length, so that whole words and the short tail both hold matches.
      for (unsigned pattern = 0; pattern < (1u << 9); ++pattern) {
        char16_t text[9];
        for (int i = 0; i < 9; ++i) text[i] = (pattern >> i & 1) ? unit : other;
        for (std::size_t size = 0; size <= 9; ++size) {
          std::vector<std::size_t> found;
          any_place_of(text, size, unit, [&](std::size_t i) {
            found.push_back(i);
            return false;
          });
          std::vector<std::size_t> expected;
          for (std::size_t i = 0; i < size; ++i) {
            if (text[i] == unit) expected.push_back(i);
          }
          ASSERT_EQ(found, expected) << std::hex << unsigned(unit) << " among " << unsigned(other) << " pattern " << pattern << " size "
                                     << size;
        }
      }
    }
  }
}

TEST(AsciiCase, SearchStopsAtTheFirstPlaceThatAnswers) {
  const std::u16string text = u"a/b/c/d/e";
  std::vector<std::size_t> asked;
  EXPECT_TRUE(any_place_of(text.data(), text.size(), u'/', [&](std::size_t i) {
    asked.push_back(i);
    return i == 5;
  }));
  EXPECT_EQ(asked, (std::vector<std::size_t>{1, 3, 5}));
}

}  // namespace
}  // namespace quellix
