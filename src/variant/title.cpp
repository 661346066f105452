#include "variant/validate.h"

#include "variant/bits.h"

namespace {

// The header's fixed fields come first, 405 bits; then two stamps, each two 64-bit values, an
// 8-bit text of at most 16 characters and a flag; then the two wide texts, the title first.
constexpr uint32_t fixed_header_bits = 405;

// Skips a text of `width`-bit characters that ends at a 0 (read) or after `most` characters.
bool skip_text(quellix::bit_reader& reader, uint32_t width, int most) {
  for (int i = 0; i < most; ++i) {
    auto c = reader.read_bits(width);
    if (!c) return false;
    if (*c == 0) break;
  }
  return true;
}

}  // namespace

extern "C" int32_t variant_title(const uint8_t* data, uint64_t length, uint16_t* out, size_t capacity) {
  if (!data) return -1;
  quellix::bit_reader reader(data, length);
  for (uint32_t left = fixed_header_bits; left > 0;) {
    const uint32_t step = left > 64 ? 64 : left;
    if (!reader.read_bits(step)) return -1;
    left -= step;
  }
  for (int stamp = 0; stamp < 2; ++stamp) {
    if (!reader.read_bits(64) || !reader.read_bits(64) || !skip_text(reader, 8, 16) || !reader.read_bits(1)) return -1;
  }
  int32_t units = 0;
  for (size_t i = 0; i < variant_title_chars; ++i) {
    auto c = reader.read_bits(16);
    if (!c) return -1;
    if (*c == 0) break;
    if (static_cast<size_t>(units) < capacity) out[units] = static_cast<uint16_t>(*c);
    ++units;
  }
  return static_cast<size_t>(units) < capacity ? units : static_cast<int32_t>(capacity);
}
