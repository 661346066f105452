/*
 * Checks the UTF-8 reader under its three rules and the conversion to UTF-16 into a fixed buffer.
 * decoded walks a text with next_utf8_code_point and prints each code point in hex, so a case's
 * expected string shows how many code points each ill-formed stretch turns into under each rule.
 * Under the strict and surrogates rules the reader refuses instead, and the walk stops there.
 * utf16_into is expected either to write the whole text with its end or to leave an empty string.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/utf.h"

namespace quellix {
namespace {

// What each rule makes of a text, as code points; "refused" for the strict and surrogates rules'
// refusal.
std::string decoded(std::string_view text, utf8_rule rule) {
  std::string out;
  // There is no increment here: next_utf8_code_point moves i past what it read, so the loop ends
  // only because each call moves i forward.
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_utf8_code_point(text.data(), text.size(), i, rule);
    if (c == utf8_refused) return "refused";
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s%X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += hex;
  }
  return out;
}

TEST(Utf8Rules, EachRuleReadsIllFormedBytesItsOwnWay) {
  struct rule_case {
    const char* what;
    std::string bytes;
    const char* strict;
    const char* lossy;
    const char* surrogates;
  };
  const rule_case cases[] = {
      {"every width", "a\xc3\xa9\xe8\xa1\xa8\xf0\x9f\x98\x80", "61 E9 8868 1F600", "61 E9 8868 1F600",
       "61 E9 8868 1F600"},
      {"a code-page byte", "caf\xe9", "refused", "63 61 66 FFFD", "refused"},
      {"cut in the middle", "\xe8\xa1", "refused", "FFFD", "refused"},
      {"the break is read again", "\xe8\xa1" "a", "refused", "FFFD 61", "refused"},
      {"an overlong slash", "\xc0\xaf", "refused", "FFFD FFFD", "refused"},
      {"an overlong three-byte form", "\xe0\x80\x80", "refused", "FFFD FFFD FFFD", "refused"},
      {"a surrogate", "\xed\xa0\x80", "refused", "FFFD FFFD FFFD", "D800"},
      {"a pair's halves apart", "\xed\xa0\x80\xed\xb0\x80", "refused", "FFFD FFFD FFFD FFFD FFFD FFFD", "D800 DC00"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "refused", "FFFD FFFD FFFD FFFD", "refused"},
      {"a continuation byte alone", "a\x80z", "refused", "61 FFFD 7A", "refused"},
      {"U+FFFD itself", "\xef\xbf\xbd", "FFFD", "FFFD", "FFFD"},
  };
  for (const rule_case& c : cases) {
    EXPECT_EQ(decoded(c.bytes, utf8_rule::strict), c.strict) << c.what;
    EXPECT_EQ(decoded(c.bytes, utf8_rule::lossy), c.lossy) << c.what;
    EXPECT_EQ(decoded(c.bytes, utf8_rule::surrogates), c.surrogates) << c.what;
  }
}

TEST(Utf16Into, FillsTheBufferOrLeavesItEmpty) {
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  // "a" and a pair take three units and the end a fourth; one more letter does not fit.
  EXPECT_TRUE(utf16_into("a\xf0\x9f\x98\x80", out, 4));
  EXPECT_EQ(std::u16string(out), u"a\U0001F600");
  // "ab", the pair and the end need five units, one more than the buffer has, so the call fails
  // and the buffer is left holding an empty string.
  EXPECT_FALSE(utf16_into("ab\xf0\x9f\x98\x80", out, 4));
  EXPECT_EQ(out[0], 0);
  out[0] = u'x';
  EXPECT_FALSE(utf16_into("ab\xed\xa0\x80", out, 4));  // fits, but is no UTF-8
  EXPECT_EQ(out[0], 0);
  EXPECT_TRUE(utf16_into("", out, 1));
  EXPECT_EQ(out[0], 0);
  EXPECT_FALSE(utf16_into("a", out, 0));
  EXPECT_EQ(utf16_length("a\xf0\x9f\x98\x80"), 3);
  EXPECT_EQ(utf16_length("a\xc0\xaf"), -1);
}

}  // namespace
}  // namespace quellix
