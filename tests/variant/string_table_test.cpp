/*
 * Tests read_string_table on tables written by put_string_table. It checks how an entry picks its
 * text, how ill-formed UTF-8 is replaced, the size limit, the refusal of compressed tables, and
 * the exact number of bits each read consumes. Most cases go through decode, which writes and
 * reads with a count width of 7 and size and offset widths of 15. The bit counts in the
 * expectations follow from those three widths.
 */
#include <gtest/gtest.h>

#include "tests/variant/test_support.h"
#include "variant/string_table.h"

namespace quellix::testing {
namespace {

// The writer and reader get the same widths, so the reader's final position shows where the
// table's layout ends. That position is handed back through consumed when the caller asks for it.
decode_result<string_table> decode(const table_plan& table, uint64_t* consumed = nullptr) {
  bit_writer w;
  put_string_table(w, 7, 15, 15, table);
  bit_reader r(w.bytes().data(), w.bytes().size());
  auto result = read_string_table(r, 7, 15, 15);
  if (consumed) *consumed = r.position();
  return result;
}

// Builds one entry's twelve per-language offsets, and any language not listed stays empty. For
// example, languages({{3, 3}, {5, 0}}) fills only slots 3 and 5.
std::array<std::optional<uint64_t>, 12> languages(std::initializer_list<std::pair<int, uint64_t>> present) {
  std::array<std::optional<uint64_t>, 12> out;
  for (auto [language, offset] : present) out[language] = offset;
  return out;
}

TEST(StringTable, EmptyTableIsOnlyItsCount) {
  for (uint32_t width = 1; width <= 7; ++width) {
    bit_writer w;
    put_string_table(w, width, 5, 6, {});
    // Seven 1 bits after the table act as a sentinel: an empty table must consume exactly its
    // count field, so the position must equal width.
    w.put(0x7F, 7);
    bit_reader r(w.bytes().data(), w.bytes().size());
    auto table = read_string_table(r, width, 5, 6);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->strings.empty());
    EXPECT_EQ(r.position(), width);
  }
}

TEST(StringTable, EntriesTakeTheFirstPresentLanguage) {
  table_plan plan;
  // Texts "ab" at 0, "cde" at 3 and "xy" at 7 with no terminator. The buffer is nine bytes, so
  // offset 9 is its end.
  plan.buffer = {'a', 'b', 0, 'c', 'd', 'e', 0, 'x', 'y'};
  plan.entries = {
      languages({{0, 0}}),
      languages({}),                  // no language: empty, 12 bits
      languages({{3, 3}, {5, 0}}),    // language 3 wins, 5 is read too
      languages({{0, 4}}),            // middle of a text
      languages({{0, 9}}),            // offset == size
      languages({{0, 500}}),          // past the buffer
      languages({{0, 7}}),            // no terminator before the end
      languages({{11, 2}}),           // the terminator itself
  };
  uint64_t consumed = 0;
  auto table = decode(plan, &consumed);
  ASSERT_TRUE(table);
  // In the sum checked next, 15 is the buffer size field, 1 is the compressed bit and 9 * 8 covers
  // the nine buffer bytes.
  EXPECT_EQ(table->strings, (std::vector<std::string>{"ab", "", "cde", "de", "", "", "xy", ""}));
  // Eight entries of 12 language bits; eight offsets (entry 1 has none, entry 2 has two).
  EXPECT_EQ(consumed, 7u + 8 * 12 + 8 * 15 + 15 + 1 + 9 * 8);
}

TEST(StringTable, IllFormedUtf8BecomesReplacementCharacters) {
  struct utf8_case {
    std::vector<uint8_t> bytes;
    std::string expected;
  };
  // U+FFFD in UTF-8, the replacement that each ill-formed unit turns into.
  const std::string r = "\xEF\xBF\xBD";
  const utf8_case cases[] = {
      {{'o', 'k'}, "ok"},
      {{0xC3, 0xA9}, "\xC3\xA9"},
      {{0xFF}, r},
      {{0xC0, 0xAF}, r + r},                   // overlong lead: each byte alone
      {{0xE2, 0x82}, r},                       // truncated sequence: one maximal subpart
      {{0xE2, 0x82, 'a'}, r + "a"},
      {{0xED, 0xA0, 0x80}, r + r + r},         // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, r + r + r + r},  // above U+10FFFF
      {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},
      {{0xF0, 0x9F, 0x98}, r},
      {{0x80, 'z'}, r + "z"},
  };
  // Each case is a one-entry table whose text starts at offset 0. No case has a zero byte, so each
  // text runs to the end of the buffer.
  for (const utf8_case& c : cases) {
    table_plan plan;
    plan.entries = {languages({{0, 0}})};
    plan.buffer = c.bytes;
    auto table = decode(plan);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->strings[0], c.expected);
  }
}

TEST(StringTable, BufferLimitAndCompression) {
  table_plan at_limit = texts({"x"});
  // The buffer grows to 19456 bytes (0x4c00), the largest size the reader accepts, and the entry
  // still decodes as "x" without the padding.
  at_limit.buffer.resize(19456, 'y');
  auto accepted = decode(at_limit);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->strings[0], "x");

  // Too large and compressed: the size decides, before the compressed bit is read.
  table_plan too_large = texts({"x"});
  // One byte over, at 0x4c01, with no buffer bytes written, so the refusal has to come from the
  // size field alone.
  too_large.size = 19457;
  too_large.compressed = true;
  too_large.buffer.clear();
  uint64_t consumed = 0;
  auto refused = decode(too_large, &consumed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "string table 0x4c01 bytes; the simulation's buffer holds 0x4c00");
  // The reader stops right after the size: 7 count bits, 12 language bits, one 15-bit offset and
  // the 15-bit size. The compressed bit is never read.
  EXPECT_EQ(consumed, 7u + 12 + 15 + 15);

  table_plan compressed = texts({"x"});
  // Within the limit but flagged as compressed, so only that bit refuses it.
  compressed.compressed = true;
  auto refused_compressed = decode(compressed);
  ASSERT_FALSE(refused_compressed);
  EXPECT_EQ(refused_compressed.error().message, "a compressed string table");
}

TEST(StringTable, MissingLanguageBitAtTheEnd) {
  bit_writer w;
  // A count of 1, then one bit for language 0. These eight bits fill exactly one byte, so the
  // 1-bit read for language 1 fails at bit 8.
  w.put(1, 7);
  w.put(0, 1);  // language 0 absent, then the data ends
  bit_reader r(w.bytes().data(), w.bytes().size());
  auto table = read_string_table(r, 7, 15, 15);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), decode_error::out_of_data(8, 1));
}

}  // namespace
}  // namespace quellix::testing
