/*
 * Tests for the request-text helpers: parsing scenario and place requests from
 * whitespace-separated words, checking map codes, rendering a word for a message as valid UTF-8
 * with a character-safe cut, and trimming a request line. Each table-driven test feeds text in and
 * compares every output field, so a failed parse also shows which fields stayed at their defaults.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/requests.h"

namespace quellix {
namespace {

TEST(ScenarioRequest, FieldsAreWholeWords) {
  // Each case gives the input, the count parse_scenario_request should return and the four fields
  // it should leave; fields after a word that does not parse keep their empty or zero values.
  struct {
    std::string text;
    int fields;
    std::uint64_t table, list;
    const char* new_code;
    std::size_t new_length;
    const char* source;
  } cases[] = {
      {"1f00 2a80 NEW1 B40", 4, 0x1f00, 0x2a80, "NEW1", 4, "B40"},
      {"  0x1F00\r\n0X2a80\r\nNEW1\tB40\r\n", 4, 0x1f00, 0x2a80, "NEW1", 4, "B40"},
      {"ffffffffffffffff 1 A B", 4, 0xffffffffffffffffull, 1, "A", 1, "B"},
      {"1 2 ABCDEFGHIJ", 3, 1, 2, "ABCDEFGHIJ", 10, ""},           // a long code is one word
      {"1 2 ABCDEFGH B40", 4, 1, 2, "ABCDEFGH", 8, "B40"},
      {"1 2 NEW SOURCECODE9", 4, 1, 2, "NEW", 3, "SOURCECODE9"},
      {"1 2 NEW", 3, 1, 2, "NEW", 3, ""},
      {"1 zz NEW B40", 1, 1, 0, "", 0, ""},
      {"1 2Q2 B40", 1, 1, 0, "", 0, ""},                            // an address ends at a blank
      {"1 0x B40 A", 1, 1, 0, "", 0, ""},
      {"1 -0x2 N B", 4, 1, 0xfffffffffffffffeull, "N", 1, "B"},
      {"", 0, 0, 0, "", 0, ""},
      {"0 0 A B", 4, 0, 0, "A", 1, "B"},
      {std::string("1 2 ZZ07\0 B40", 13), 4, 1, 2, "ZZ07", 4, "B40"},  // a zero byte ends the text
      {std::string("1 2 AB\0CDEFGHIJ B40", 19), 4, 1, 2, "AB", 2, "B40"},
      {std::string("1 2 ZZ07\0B40", 12), 3, 1, 2, "ZZ07", 4, ""},
      {std::string("1 2\0 A B", 8), 1, 1, 0, "", 0, ""},
  };
  for (auto& c : cases) {
    scenario_request r;
    // The returned count is the number of leading fields read, so "1 zz NEW B40" gives 1: the
    // table reads as 1 and the list stays 0.
    EXPECT_EQ(parse_scenario_request(c.text, &r), c.fields) << c.text;
    EXPECT_EQ(r.table, c.table) << c.text;
    EXPECT_EQ(r.list, c.list) << c.text;
    EXPECT_STREQ(r.new_code.text, c.new_code) << c.text;
    EXPECT_EQ(r.new_code.length, c.new_length) << c.text;
    EXPECT_STREQ(r.source_code.text, c.source) << c.text;
  }
}

// Runs of 20000 spaces, 5000 line feeds and 9000 tabs between words must still be skipped as
// separators.
TEST(ScenarioRequest, FieldsAfterAnyNumberOfBlanksAreRead) {
  const std::string text = std::string(20000, ' ') + "1 2\n" + std::string(5000, '\n') + "NEW1 " +
                           std::string(9000, '\t') + "B40";
  scenario_request r;
  ASSERT_EQ(parse_scenario_request(text, &r), 4);
  EXPECT_STREQ(r.new_code.text, "NEW1");
  EXPECT_STREQ(r.source_code.text, "B40");
}

// The target is the optional third field; when it is absent or does not start with a number it
// stays -1 and the count stays 2.
TEST(PlaceRequest, TheTargetIsOptional) {
  struct {
    std::string text;
    int fields;
    std::uint64_t list;
    const char* code;
    std::int32_t target;
  } cases[] = {
      {"abc NEW1 3", 3, 0xabc, "NEW1", 3},
      {"abc NEW1", 2, 0xabc, "NEW1", -1},
      {"abc NEW1 x", 2, 0xabc, "NEW1", -1},
      {"abc NEW1 -5", 3, 0xabc, "NEW1", -5},
      {"abc NEW1 +4096\r\n", 3, 0xabc, "NEW1", 4096},
      {"abc NEW1 12abc", 3, 0xabc, "NEW1", 12},
      {"abc NEW1 99999999999", 3, 0xabc, "NEW1", 2147483647},  // held at the limit, not wrapped
      {"abc NEW1 -99999999999", 3, 0xabc, "NEW1", -2147483647 - 1},
      {"abc", 1, 0xabc, "", -1},
      {"NEW1 3", 0, 0, "", -1},
      {"abcNEW1 3", 0, 0, "", -1},
      {"abc ABCDEFGH12", 2, 0xabc, "ABCDEFGH12", -1},  // no digits borrowed from a long code
      {std::string("abc A30\0 4", 10), 3, 0xabc, "A30", 4},
      {std::string(9000, ' ') + "abc D40 " + std::string(9000, ' ') + "12", 3, 0xabc, "D40", 12},
  };
  for (auto& c : cases) {
    place_request r;
    // Messages show only the first 40 characters, because one case begins with 9000 spaces.
    EXPECT_EQ(parse_place_request(c.text, &r), c.fields) << c.text.substr(0, 40);
    EXPECT_EQ(r.list, c.list) << c.text.substr(0, 40);
    EXPECT_STREQ(r.code.text, c.code) << c.text.substr(0, 40);
    EXPECT_EQ(r.target, c.target) << c.text.substr(0, 40);
  }
}

// Builds a request_word from a string: length keeps the full size, while the text is copied up to
// request_word_size - 1 bytes, so a long input yields a word whose length exceeds what its text
// holds.
request_word word(const std::string& text) {
  request_word w;
  w.length = text.size();
  std::strncpy(w.text, text.c_str(), request_word_size - 1);
  return w;
}

TEST(MapCode, OneToSevenCapitalsAndDigits) {
  for (const char* good : {"B40", "NEW1", "Z", "0123456"}) EXPECT_TRUE(is_map_code(word(good))) << good;
  for (const char* bad : {"b40", "B-40", "B40!", "", "\xC3\x89", "ABCDEFGH"}) {
    EXPECT_FALSE(is_map_code(word(bad))) << bad;
  }
  // fits_map_code checks only the length (one to seven bytes), so lowercase and punctuation pass
  // here while is_map_code rejects them.
  EXPECT_TRUE(fits_map_code(word("b40!")));
  EXPECT_FALSE(fits_map_code(word("")));
  EXPECT_FALSE(fits_map_code(word("ABCDEFGH")));
}

TEST(MapCode, AWordTooLongToKeepIsShownCutAtACharacter) {
  char shown[request_word_size];
  word_for_message(word("SOURCECODE9"), shown);
  EXPECT_STREQ(shown, "SOURCECODE9");
  const std::string exact(63, 'x');
  word_for_message(word(exact), shown);
  EXPECT_EQ(std::string(shown), exact);
  // 64 bytes are one too many to show whole, so the word is cut to 60 bytes and "..." is added.
  word_for_message(word(std::string(64, 'x')), shown);
  EXPECT_EQ(std::string(shown), std::string(60, 'x') + "...");
  // "é" is two bytes: the cut steps back before a character it would split.
  const std::string accents = std::string(59, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9";
  word_for_message(word(accents), shown);
  // A 60-byte cut would end in the middle of the first two-byte character (bytes 59 and 60), so
  // only the 59 x's are kept before "...".
  EXPECT_EQ(std::string(shown), std::string(59, 'x') + "...");
}

// The log and the replies are UTF-8 whatever a request holds: a byte that is no part of a
// character is shown as U+FFFD, and a cut never splits one.
TEST(MapCode, BytesThatAreNotUtf8AreShownAsTheReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct {
    std::string in, shown;
  } cases[] = {
      {"b40\xff", "b40" + fffd},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},          // whole characters stay
      {"\xC3", fffd},                                  // a character cut short
      {"\xC0\xAF", fffd + fffd},                        // an overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},              // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},    // past U+10FFFF
      {std::string(30, '\xff'), [&] {                   // 90 bytes shown: cut at a character
         // Each of the 30 bad bytes becomes the three-byte replacement, 90 bytes in all; the cut
         // keeps 20 whole replacements (60 bytes) and adds "...".
         std::string s;
         for (int i = 0; i < 20; ++i) s += fffd;
         return s + "...";
       }()},
  };
  for (auto& c : cases) {
    char shown[request_word_size];
    word_for_message(word(c.in), shown);
    EXPECT_EQ(std::string(shown), c.shown) << c.in;
  }
}

// Only trailing spaces, carriage returns and line feeds are removed: a trailing tab and leading
// spaces stay. The return value is the new length.
TEST(RequestLine, TrimsOnlySpacesCarriageReturnsAndLineFeeds) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a.pak\r\n", "a.pak"}, {"a.pak  \n", "a.pak"}, {"a.pak\t\n", "a.pak\t"}, {"  a.pak", "  a.pak"},
      {" \r\n", ""},          {"", ""},
  };
  for (auto c : cases) {
    // The trim writes into its argument, so each literal is copied into a writable buffer first.
    char line[64];
    std::strcpy(line, c.in);
    EXPECT_EQ(trim_request_line(line), std::strlen(c.out)) << c.in;
    EXPECT_STREQ(line, c.out) << c.in;
  }
}

}  // namespace
}  // namespace quellix
