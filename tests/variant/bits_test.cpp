/*
 * Checks bit_reader against hand-traced values and against bit-by-bit assembly. Fields are read
 * most significant bit first and may cross byte boundaries. Any width from 1 to 64 at any offset
 * must give the same value as reading single bits, and reads that end on the last byte use only
 * the given bytes. A failed read reports the position and width it was asked for. Running out of
 * data leaves the position unchanged, while read_zero consumes the field it refuses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "variant/bits.h"

namespace quellix {
namespace {

TEST(BitReader, FieldsCrossByteBoundariesMostSignificantFirst) {
  // 0x6A 0xC0 is 0110 1010 1100 0000. Three bits give 011 = 3, the next five give 01010 = 10, and
  // the next two cross into the second byte as 11 = 3.
  const uint8_t data[] = {0x6A, 0xC0};
  bit_reader split(data, 2);
  EXPECT_EQ(*split.read_bits(3), 3u);
  EXPECT_EQ(*split.read_bits(5), 10u);
  EXPECT_EQ(*split.read_bits(2), 3u);
  EXPECT_EQ(split.position(), 10u);

  bit_reader whole(data, 2);
  EXPECT_EQ(*whole.read_bits(16), 0x6AC0u);
}

TEST(BitReader, EveryWidthAtEveryOffsetMatchesBitByBitAssembly) {
  std::vector<uint8_t> data(24);
  // i*37+11, truncated to a byte, gives a varied pattern, so a wrong shift or byte order would
  // change the value read.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  // Reference bit p, counted from the top bit of byte p/8.
  auto bit = [&](uint64_t p) { return (data[p / 8] >> (7 - p % 8)) & 1; };
  for (uint32_t offset = 0; offset < 16; ++offset) {
    for (uint32_t width = 1; width <= 64; ++width) {
      bit_reader reader(data.data(), data.size());
      if (offset > 0) {
        ASSERT_TRUE(reader.read_bits(offset));
      }
      uint64_t expected = 0;
      // Builds the expected field from the top down, one bit at a time, in the order the reader
      // must use.
      for (uint32_t i = 0; i < width; ++i) expected = expected * 2 + bit(offset + i);
      auto value = reader.read_bits(width);
      ASSERT_TRUE(value) << offset << "/" << width;
      EXPECT_EQ(*value, expected) << offset << "/" << width;
      EXPECT_EQ(reader.position(), offset + width);
    }
  }
}

TEST(BitReader, ReadsEndingExactlyAtTheLastByteUseOnlyTheData) {
  // Short tails take the slow path of the word load; the field must still be exact.
  const uint8_t data[] = {0xFF, 0x00, 0xA5};
  // Every offset from 0 to 23 reads up to exactly bit 24, so each read finishes on the final byte.
  for (uint32_t offset = 0; offset < 24; ++offset) {
    bit_reader reader(data, 3);
    if (offset > 0) {
      ASSERT_TRUE(reader.read_bits(offset));
    }
    auto value = reader.read_bits(24 - offset);
    ASSERT_TRUE(value);
    const uint64_t all = 0xFF00A5;
    // The field is the low 24-offset bits of the three bytes. At offset 8 that is 16 bits, 0x00A5.
    EXPECT_EQ(*value, all & ((uint64_t{1} << (24 - offset)) - 1));
    EXPECT_EQ(reader.remaining(), 0u);
  }
}

TEST(BitReader, SixtyFourBitFieldUsesEveryBit) {
  // Only the first eight of the nine bytes are handed to the reader, and an aligned 64-bit read
  // needs exactly all of them.
  const std::vector<uint8_t> ones(9, 0xFF);
  bit_reader aligned(ones.data(), 8);
  EXPECT_EQ(*aligned.read_bits(64), UINT64_MAX);

  const uint8_t data[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x80};
  bit_reader unaligned(data, 9);
  ASSERT_TRUE(unaligned.read_bits(1));
  // Skipping one bit shifts 0x0123456789ABCDEF left by one, giving 0x02468ACF13579BDE, and the top
  // bit of the ninth byte fills the lowest bit, giving ...DF.
  EXPECT_EQ(*unaligned.read_bits(64), 0x02468ACF13579BDFu);
}

TEST(BitReader, OutOfDataLeavesThePositionAtTheFailedRead) {
  const uint8_t data[] = {0xAB};
  bit_reader reader(data, 1);
  ASSERT_TRUE(reader.read_bits(1));
  auto failed = reader.read_bits(8);
  ASSERT_FALSE(failed);
  // The error carries the reader's position (1) and the width asked for (8), when only 7 bits were
  // left.
  EXPECT_EQ(failed.error(), decode_error::out_of_data(1, 8));
  EXPECT_EQ(reader.position(), 1u);
  // 0xAB without its first bit is 0101011 = 0x2B, which shows the failed read consumed nothing.
  EXPECT_EQ(*reader.read_bits(7), 0x2Bu);
  EXPECT_EQ(reader.remaining(), 0u);
  auto end = reader.read_bool();
  ASSERT_FALSE(end);
  // At the end, read_bool reports position 8 and a one-bit request.
  EXPECT_EQ(end.error(), decode_error::out_of_data(8, 1));
}

TEST(BitReader, EmptyDataFailsTheFirstReadAtZero) {
  bit_reader reader(nullptr, 0);
  auto failed = reader.read_bits(32);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), decode_error::out_of_data(0, 32));
  // A zero-width read_zero succeeds even with no data.
  EXPECT_TRUE(reader.read_zero(0, "never"));
}

TEST(BitReader, ReadZeroConsumesAndRefusesANonZeroField) {
  const uint8_t data[] = {0x80};
  bit_reader reader(data, 1);
  auto refused = reader.read_zero(1, "global timers");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), decode_error::invalid("global timers"));
  // Unlike an out-of-data failure, the refused field has been consumed: the position is past the
  // set bit.
  EXPECT_EQ(reader.position(), 1u);
  EXPECT_TRUE(reader.read_zero(7, "zeros"));
  auto past = reader.read_zero(1, "zeros");
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind, decode_error::error_kind::out_of_data);
}

TEST(BitReader, IndexOrNoneIsStoredValueMinusOne) {
  // The nibbles are 0, 1 and 15. A stored 0 means none (-1); any other value is the index plus
  // one.
  const uint8_t data[] = {0x01, 0xF0};  // 0000 0001 1111
  bit_reader reader(data, 2);
  EXPECT_EQ(*reader.read_index_or_none(4), -1);
  EXPECT_EQ(*reader.read_index_or_none(4), 0);
  EXPECT_EQ(*reader.read_index_or_none(4), 14);
}

TEST(BitReader, WidthsNoDecoderUsesAreRefusedWithoutMoving) {
  const uint8_t data[16] = {};
  bit_reader reader(data, 16);
  // Widths 0 and 65 for read_bits, and 3 and 9 for read_index_or_none, are refused as invalid
  // without consuming a bit.
  EXPECT_EQ(reader.read_bits(0).error().kind, decode_error::error_kind::invalid);
  EXPECT_EQ(reader.read_bits(65).error().kind, decode_error::error_kind::invalid);
  EXPECT_EQ(reader.read_index_or_none(3).error().kind, decode_error::error_kind::invalid);
  EXPECT_EQ(reader.read_index_or_none(9).error().kind, decode_error::error_kind::invalid);
  EXPECT_EQ(reader.position(), 0u);
}

}  // namespace
}  // namespace quellix
