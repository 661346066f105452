#pragma once
// The one cursor over a variant's bytes. Bits are taken most significant first within each
// byte, and a field of width w is assembled most significant bit first.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(_MSC_VER)
#include <stdlib.h>
#endif

#include "variant/result.h"

namespace megalo {

class BitReader {
 public:
  BitReader(const uint8_t* data, uint64_t length)
      : data_(data), length_(length), bit_length_(length > kMaxBytes ? kMaxBytes * 8 : length * 8) {}

  uint64_t position() const { return position_; }
  uint64_t remaining() const { return bit_length_ - position_; }

  // width 1..64. On OutOfData the position does not move.
  // Every field of the stream passes through here: the failure paths are kept out of line so
  // that the successful read stays small enough to inline.
  Result<uint64_t> read_bits(uint32_t width) {
    if (width - 1 > 63 || remaining() < width) [[unlikely]] return refuse(width);
    return take(width);
  }

  Result<bool> read_bool() {
    if (remaining() < 1) [[unlikely]] return refuse_bool();
    return take(1) != 0;
  }

  // A field that must hold 0; a non-zero field is consumed and refused with message.
  Status read_zero(uint32_t width, std::string_view message);

  // The format stores an optional index as index + 1, 0 meaning none (-1 here).
  Result<int64_t> read_index_or_none(uint32_t width);

 private:
  // Whole-word extraction: the 8 bytes at the cursor's byte, plus one more byte when the field
  // reaches past them (an unaligned 64-bit field). Callers have checked remaining().
  uint64_t take(uint32_t width) {
    const uint64_t byte = position_ >> 3;
    const unsigned shift = static_cast<unsigned>(position_ & 7);
    uint64_t word = load_word(byte) << shift;
    if (shift + width > 64) word |= static_cast<uint64_t>(data_[byte + 8]) >> (8 - shift);
    position_ += width;
    return word >> (64 - width);
  }

  uint64_t load_word(uint64_t byte) const {
    if (length_ - byte >= 8) {
      uint64_t word;
      std::memcpy(&word, data_ + byte, 8);
      return to_big_endian(word);
    }
    uint64_t word = 0;
    for (uint64_t i = 0; i < 8; ++i) word = (word << 8) | (byte + i < length_ ? data_[byte + i] : 0);
    return word;
  }

  static uint64_t to_big_endian(uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
      return word;
    } else {
#if defined(_MSC_VER)
      return _byteswap_uint64(word);
#else
      return __builtin_bswap64(word);
#endif
    }
  }

  static DecodeError bad_width(uint32_t width);
  Result<uint64_t> refuse(uint32_t width) const;
  Result<bool> refuse_bool() const;

  // Keeps 8 x length representable; no real variant comes anywhere near it.
  static constexpr uint64_t kMaxBytes = UINT64_MAX / 8;

  const uint8_t* data_;
  uint64_t length_;
  uint64_t bit_length_;
  uint64_t position_ = 0;
};

}  // namespace megalo
