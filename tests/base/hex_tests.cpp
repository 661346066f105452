/*
 * Checks that decode_hex turns each pair of hex digits, in either case, into one byte, and that it
 * refuses odd lengths and every non-digit character, including an embedded zero and multibyte
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hex.h"

namespace quellix {
namespace {

TEST(DecodeHex, PairsOfDigitsInEitherCase) {
  struct {
    std::string text;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"", {}},
      {"0A0b", {0x0A, 0x0B}},
      {"ff00FF7f", {0xFF, 0x00, 0xFF, 0x7F}},
      {"0123456789abcdefABCDEF", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
  };
  for (const auto& c : cases) {
    // One output byte per two digits: "0A0b" has four characters and gives two bytes.
    std::vector<unsigned char> out(c.text.size() / 2);
    ASSERT_TRUE(decode_hex(c.text.data(), c.text.size(), out.data())) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(DecodeHex, RefusesOddLengthsAndOtherCharacters) {
  unsigned char out[8];
  // The length constructor keeps the embedded zero, which a plain C string would end at.
  const std::vector<std::string> refused = {"0A0", "0G", "g0", " 0", "0x", "1-", std::string("0\0", 2), "\xc3\xa9"};
  for (const std::string& bad : refused) {
    EXPECT_FALSE(decode_hex(bad.data(), bad.size(), out)) << bad;
  }
}

}  // namespace
}  // namespace quellix
