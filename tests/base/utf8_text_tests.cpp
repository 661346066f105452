#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "base/utf8_text.h"

namespace quellix {
namespace {

std::string utf8(const std::u16string& wide, std::size_t size = 64) {
  char out[64];
  utf8_from_utf16(wide.c_str(), out, size);
  return out;
}

TEST(Utf8Text, ConvertsEveryWidthAndReplacesLoneSurrogates) {
  struct text_case {
    std::u16string wide;
    std::string expected;
  };
  const text_case cases[] = {
      {u"Arena", "Arena"},
      {u"caf\u00e9", "caf\xc3\xa9"},
      {u"\u041a\u0430\u0440\u0442\u0430", "\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0"},  // Карта
      {u"C:\\x\\\u65e5\u672c-tail.pak", "C:\\x\\\xe6\x97\xa5\xe6\x9c\xac-tail.pak"},
      {u"\U0001F600!", "\xf0\x9f\x98\x80!"},                                // a pair
      {std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xef\xbf\xbd" "b"},  // lone high
      {std::u16string(u"a") + char16_t(0xDC00), "a\xef\xbf\xbd"},             // lone low
      {std::u16string(1, char16_t(0xD83D)), "\xef\xbf\xbd"},                  // high at the end
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(c.wide), c.expected);
}

TEST(Utf8Text, CutsOnlyBetweenWholeCharacters) {
  // Room for 5 bytes and the terminator: "ab" and one three-byte character fit, the next does not.
  EXPECT_EQ(utf8(u"ab\u65e5\u672c", 6), "ab\xe6\x97\xa5");
  EXPECT_EQ(utf8(u"ab\u65e5\u672c", 5), "ab");
  EXPECT_EQ(utf8(u"\U0001F600", 4), "");
  char one[1] = {'x'};
  EXPECT_EQ(utf8_from_utf16(u"abc", one, 1), 0u);
  EXPECT_EQ(one[0], '\0');
}

TEST(Utf8Text, PathBufferHoldsTheLongestWidePath) {
  std::u16string longest(511, u'\u65e5');
  utf8_path path(longest.c_str());
  EXPECT_EQ(std::string(path.c_str()).size(), 511u * 3);
}

// Whether the bytes are UTF-8 throughout.
bool is_utf8(const std::string& text) {
  std::u16string ignored;
  return utf16_of(text, ignored);
}

TEST(Utf8Cut, WholeOrCutBetweenCharactersWithAMark) {
  // 2,000 bytes and more of text whose characters take two, three and four bytes, cut at every
  // limit around the place each character ends.
  std::string text;
  const char* const characters[] = {"\xD0\x96", "\xE8\xA1\xA8", "\xF0\x9F\x8E\xAE", "a"};
  for (int i = 0; text.size() < 2000; ++i) text += characters[i % 4];
  for (std::size_t limit = 0; limit <= text.size() + 2; ++limit) {
    const std::string cut = utf8_cut(text, limit);
    ASSERT_TRUE(is_utf8(cut)) << limit;
    if (limit >= text.size()) {
      EXPECT_EQ(cut, text);
      continue;
    }
    EXPECT_LE(cut.size(), limit);
    if (limit < cut_mark.size()) continue;
    ASSERT_EQ(cut.substr(cut.size() - cut_mark.size()), cut_mark) << limit;
    const std::string kept = cut.substr(0, cut.size() - cut_mark.size());
    EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
    // Nothing more of the text would have fit.
    EXPECT_GT(kept.size() + 4, limit - cut_mark.size()) << limit;
  }
}

}  // namespace
}  // namespace quellix
