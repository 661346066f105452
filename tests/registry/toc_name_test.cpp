// Reading the strings of a directory index into name records: the text each keeps and the
// suffix test, checked against a character-by-character reading for names of every length
// with a zero at every place.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "registry/ascii_case.h"
#include "registry/toc_name.h"
#include "tests/registry/utoc_writer.h"
#include "tests/registry/walk_log.h"

namespace quellix {
namespace {

using test::toc_text;

// The text of a serialized string as a 512-character buffer holds it, one character at a time.
std::u16string expected_text(const toc_text& t) {
  std::int32_t length = 0;
  std::memcpy(&length, t.encoded.data(), 4);
  std::u16string out;
  std::int64_t units = length < 0 ? -std::int64_t(length) : length;
  for (std::int64_t i = 0; i < units && out.size() < 511; ++i) {
    char16_t c = length < 0 ? char16_t(t.encoded[4 + 2 * i] | t.encoded[5 + 2 * i] << 8) : t.encoded[4 + i];
    if (c == 0) break;
    out += c;
  }
  return out;
}

bool expected_suffix(const std::u16string& text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(text[text.size() - suffix.size() + i]) != ascii_lower(suffix[i])) return false;
  }
  return true;
}

std::u16string text_of(const test::bytes& index, const toc_name& n) {
  std::u16string out;
  for (std::size_t i = 0; i < n.length; ++i) {
    out += n.wide ? char16_t(index[n.at + 2 * i] | index[n.at + 2 * i + 1] << 8) : char16_t(index[n.at + i]);
  }
  return out;
}

// The strings laid out as in an index: behind the four counts that precede them (and `before`
// more bytes, which move them against the 64-byte blocks their starts are searched in), with
// `after` bytes of something else behind them. Read both ways, the records must be the same.
void expect_read_as_by_character(const std::vector<toc_text>& strings, std::u16string_view suffix,
                                 std::size_t before = 0, const test::bytes& after = {}) {
  test::bytes index(16 + before, 0);
  for (const toc_text& s : strings) index.insert(index.end(), s.encoded.begin(), s.encoded.end());
  std::size_t end = index.size();
  index.insert(index.end(), after.begin(), after.end());
  toc_cursor c{index.data(), index.size(), 16 + before, false};
  std::vector<toc_name> names(strings.size());
  bool any = false;
  ASSERT_TRUE(read_toc_names(c, std::uint32_t(strings.size()), suffix, names.data(), any));
  EXPECT_EQ(c.pos, end);
  toc_cursor plain{index.data(), index.size(), 16 + before, false};
  std::vector<toc_name> plain_names(strings.size());
  bool plain_any = false;
  ASSERT_TRUE(read_toc_names_one_by_one(plain, std::uint32_t(strings.size()), suffix, plain_names.data(), plain_any));
  EXPECT_EQ(plain.pos, end);
  EXPECT_EQ(plain_any, any);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    ASSERT_TRUE(names[i].at == plain_names[i].at && names[i].length == plain_names[i].length &&
                names[i].wide == plain_names[i].wide && names[i].has_suffix == plain_names[i].has_suffix)
        << "string " << i;
  }
  bool any_expected = false;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    std::u16string text = expected_text(strings[i]);
    bool has = expected_suffix(text, suffix);
    any_expected |= has;
    ASSERT_EQ(test::readable(text_of(index, names[i])), test::readable(text)) << "string " << i;
    ASSERT_EQ(names[i].has_suffix, has) << "string " << i << ": " << test::readable(text);
  }
  EXPECT_EQ(any, any_expected);
}

TEST(TocNames, EveryLengthWithAZeroAtEveryPlace) {
  for (std::u16string_view suffix : {u".umap", u"", u"p", u"Content.umap", u"\u00E9.umap"}) {
    SCOPED_TRACE(test::readable(std::u16string(suffix)));
    std::vector<toc_text> strings;
    for (std::size_t length = 0; length <= 40; ++length) {
      std::string base = std::string(length > 5 ? length - 5 : 0, 'a') + std::string(".uMaP").substr(0, length);
      for (bool terminated : {false, true}) {
        strings.push_back(toc_text::narrow(base, terminated));
        for (std::size_t zero = 0; zero < length; ++zero) {
          std::string cut = base;
          cut[zero] = 0;
          strings.push_back(toc_text::narrow(cut, terminated));
        }
      }
    }
    expect_read_as_by_character(strings, suffix);
  }
}

TEST(TocNames, CutAt511AndSuffixCases) {
  std::vector<toc_text> strings = {
      toc_text::narrow(std::string(506, 'y') + ".umap"),        // 511: kept whole
      toc_text::narrow(std::string(507, 'y') + ".umap"),        // 512: the cut loses the suffix
      toc_text::narrow(std::string(506, 'y') + ".umapzz"),      // the cut makes the suffix
      toc_text::narrow(std::string(506, 'y') + ".umap", true),  // 512 with the terminator
      toc_text::narrow("A.UMAP"), toc_text::narrow("a.umaP"), toc_text::narrow("a.uma"),
      toc_text::narrow("a,umap"), toc_text::narrow("a.umap "), toc_text::narrow("a\xCD.umap"),
      toc_text::narrow("a.u\xED" "ap"),  // folding 0xED gives no letter
      toc_text::narrow("a\x0Eumap"),  // 0x0E | 0x20 would be '.': only letters fold
      toc_text::wide(u"Wide.uMaP", true), toc_text::wide(u"Wide.umap\u0100"), toc_text::wide(std::u16string(600, u'w')),
      toc_text::raw(0),
  };
  for (std::u16string_view suffix : {u".umap", u"", u"AP", u"\u00E9.umap"}) {
    SCOPED_TRACE(test::readable(std::u16string(suffix)));
    expect_read_as_by_character(strings, suffix);
  }
}

// Names as a game's index holds them (1 to 255 8-bit characters, terminated or not), and the
// same lists with one name of another kind or holding zeros: each read exactly as the plain
// reading reads it, wherever the names lie against the 16-byte steps of the zero count.
TEST(TocNames, GameNamesAndNamesOfOtherKinds) {
  auto game_names = [](bool terminated) {
    std::vector<toc_text> names;
    for (int i = 0; i < 300; ++i) {
      std::string name = i % 17 == 0 ? "Level_" + std::to_string(i) + ".umap"
                                     : std::string(1 + i % 40, char('a' + i % 26)) + (i % 2 ? ".uasset" : "");
      names.push_back(toc_text::narrow(name, terminated));
    }
    return names;
  };
  struct spoilt {
    const char* what;
    std::size_t at;
    toc_text string;
  };
  const spoilt spoils[] = {
      {"nothing", 0, toc_text::narrow("Extra.umap", true)},
      {"a name holding a length and a character", 40, toc_text::narrow(std::string("ab\x05\0\0\0cd.umap", 13), true)},
      {"a name holding a zero", 41, toc_text::narrow(std::string("Cut\0Off.umap", 12), true)},
      {"a name ending in zeros", 42, toc_text::narrow(std::string("Pad.umap\0\0\0", 11), true)},
      {"255 characters", 43, toc_text::narrow(std::string(250, 'n') + ".umap")},
      {"256 characters", 44, toc_text::narrow(std::string(251, 'n') + ".umap")},
      {"an empty name", 45, toc_text::raw(0)},
      {"a name starting with a zero", 46, toc_text::narrow(std::string("\0x.umap", 7), true)},
      {"a wide name", 47, toc_text::wide(u"Wide.umap", true)},
      {"a one-character name that is its terminator", 48, toc_text::narrow("", true)},
  };
  for (bool terminated : {true, false}) {
    for (const spoilt& spoil : spoils) {
      std::vector<toc_text> strings = game_names(terminated);
      strings.insert(strings.begin() + std::ptrdiff_t(spoil.at), spoil.string);
      for (std::size_t before : {0, 1, 3, 60, 63}) {
        SCOPED_TRACE(std::string(spoil.what) + (terminated ? ", terminated" : "") + ", shifted by " +
                     std::to_string(before));
        expect_read_as_by_character(strings, u".umap", before);
        // What follows the last name is not read: its zeros change nothing.
        expect_read_as_by_character(strings, u".umap", before, {7, 0, 0, 0, 'x', 0, 0, 0});
      }
    }
  }
}

TEST(TocNames, StringsLeavingTheBytesFail) {
  for (toc_text bad : {toc_text::raw(5, {'a'}), toc_text::raw(-2, {'a', 0, 'b'}), toc_text::raw(INT32_MIN)}) {
    test::bytes index(16, 0);
    test::bytes fine = toc_text::narrow("ok").encoded;
    index.insert(index.end(), fine.begin(), fine.end());
    index.insert(index.end(), bad.encoded.begin(), bad.encoded.end());
    toc_cursor c{index.data(), index.size(), 16, false};
    toc_name names[2];
    bool any = false;
    EXPECT_FALSE(read_toc_names(c, 2, u"", names, any));
    EXPECT_TRUE(c.failed);
  }
  test::bytes three(19, 0);  // a length field cut short
  toc_cursor c{three.data(), three.size(), 16, false};
  toc_name name;
  bool any = false;
  EXPECT_FALSE(read_toc_names(c, 1, u"", &name, any));
}

}  // namespace
}  // namespace quellix
