/*
 * Feeds each text through a line_source into read_request_line with an eight-byte request_line,
 * and records what each call reports: the kept text, the full length, the line number, whether the
 * line was whole and whether it held a zero byte. The cases fix the reading rules. Trailing blanks
 * and carriage returns are dropped. A line too long for the buffer keeps its first seven bytes but
 * reports its real length. It is not split into a second line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/request_lines.h"

namespace quellix {
namespace {

struct seen {
  std::string kept;
  std::size_t length, number;
  bool whole, zero;
  bool operator==(const seen&) const = default;
};

std::vector<seen> lines_of(const std::string& text) {
  line_source in{text};
  // Eight bytes hold seven characters and a terminator, which is why "1234567" is the longest line
  // kept whole and "12345678" is not.
  request_line<8> line;
  std::vector<seen> out;
  while (read_request_line(in, line)) out.push_back({line.text, line.length, line.number, line.whole(), line.zero_byte});
  return out;
}

TEST(RequestLines, EachLineWholeWithItsLengthAndNumber) {
  struct {
    const char* what;
    std::string text;
    std::vector<seen> lines;
  } cases[] = {
      {"nothing", "", {}},
      {"one line without a line feed", "abc", {{"abc", 3, 1, true, false}}},
      {"trailing blanks and carriage returns go, tabs stay", "ab \r\t \r\n", {{"ab \r\t", 5, 1, true, false}}},
      {"a blank line counts", "\n\r\nx\n", {{"", 0, 1, true, false}, {"", 0, 2, true, false}, {"x", 1, 3, true, false}}},
      {"the longest line kept whole", "1234567\n", {{"1234567", 7, 1, true, false}}},
      {"one byte more is not whole, and not cut into a second line", "12345678\nnext\n",
       {{"1234567", 8, 1, false, false}, {"next", 4, 2, true, false}}},
      {"a long line, then a short one", std::string(5000, 'x') + "\nA\n",
       {{"xxxxxxx", 5000, 1, false, false}, {"A", 1, 2, true, false}}},
      {"long only by its trailing blanks", "ab" + std::string(300, ' ') + "\n", {{"ab", 2, 1, true, false}}},
      {"a zero byte inside", std::string("a\0b\n", 4), {{"a", 3, 1, true, true}}},
      {"a zero byte among trailing blanks is text", std::string("a \0 \n", 5), {{"a ", 3, 1, true, true}}},
  };
  for (auto& c : cases) EXPECT_EQ(lines_of(c.text), c.lines) << c.what;
}

}  // namespace
}  // namespace quellix
