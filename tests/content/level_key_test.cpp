/*
 * Checks the hashing behind level keys and row map buckets: fnv1a_64 with the standard offset
 * basis and with a swapped one, the 16 bytes that level_key writes, and the bucket hash that
 * row_map_bucket masks by the bucket count. The expected values are fixed, so any change to the
 * hashing shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/level_key.h"
#include "content/row_map.h"

namespace quellix {
namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // The high nibble comes first, so each byte prints as two lowercase hex digits in memory
    // order.
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

TEST(Fnv1a, StandardVectorsAndTheSwappedBasis) {
  struct {
    const char* text;
    std::uint64_t standard, swapped;
  } cases[] = {
      {"", 0xcbf29ce484222325ull, 0x84222325cbf29ce4ull},  // no byte: the basis itself
      {"a", 0xaf63dc4c8601ec8cull, 0x789e3e398d3ff5ffull},
      {"foobar", 0x85944171f73967e8ull, 0x1af21521be519bf9ull},
  };
  for (auto c : cases) {
    // An empty text hashes to the basis itself, which shows that the swapped basis is the standard
    // one with its two 32-bit halves exchanged.
    EXPECT_EQ(fnv1a_64(c.text, std::strlen(c.text), fnv_offset_basis), c.standard) << c.text;
    EXPECT_EQ(fnv1a_64(c.text, std::strlen(c.text), fnv_swapped_basis), c.swapped) << c.text;
  }
}

TEST(LevelKey, BothHashesOfTheTextStoredLittleEndian) {
  struct {
    const char* code;
    const char* key;
  } cases[] = {
      // "QUELLIX map B40": 0x1cc41ed532aed08b, then 0xe1f076e635433194.
      {"B40", "8bd0ae32d51ec41c94314335e676f0e1"},
      // "QUELLIX map NEW1": 0xee776ce223d95d3a, then 0xbc89578ee080b757.
      {"NEW1", "3a5dd923e26c77ee57b780e08e5789bc"},
  };
  for (auto c : cases) {
    unsigned char key[16];
    level_key(c.code, key);
    EXPECT_EQ(hex(key, 16), c.key) << c.code;
  }
}

TEST(RowMapBucket, HashOfTheFirstHalf) {
  struct {
    std::uint32_t half, hash;
  } cases[] = {
      {0, 0},
      {1, 0x10001},              // L = 1: 0 + 0x10001
      {0x10, 0x100011},          // L = 16: 1 + 0x100010
      {0x10000, 0x80001},        // H = 1
      {0x12345678, 0xe8186e13},  // 0x567 + 0x56785678 + 0x91a01234
      {0xffffffff, 0xfff90ffd},  // 0xfff + 0xffffffff + 0x7fff7ffff, modulo 2^32
  };
  for (auto c : cases) EXPECT_EQ(row_map_bucket_hash(c.half), c.hash) << std::hex << c.half;
}

TEST(RowMapBucket, MaskedByTheBucketCountAndBlindToTheSecondHalf) {
  // The bucket comes only from the first half of the name: 0xe8186e13 & 15 is 3, whatever the
  // second half holds.
  EXPECT_EQ(row_map_bucket({0x12345678, 0}, 16), 3);  // 0xe8186e13 & 15
  EXPECT_EQ(row_map_bucket({0x12345678, 99}, 16), 3);
  EXPECT_EQ(row_map_bucket({0x12345678, 0}, 256), 0x13);
  EXPECT_EQ(row_map_bucket({0x12345678, 0}, 1), 0);
  EXPECT_EQ(row_map_bucket({0x12345678, 0}, 0), 0);
}

}  // namespace
}  // namespace quellix
