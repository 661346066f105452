#include "variant/utf8.h"

namespace megalo {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the sequence a lead byte starts and the range its second byte must fall in
// (the narrower ranges exclude overlong forms, surrogates and values above U+10FFFF).
struct Lead {
  int length;
  uint8_t low;
  uint8_t high;
};

Lead classify(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string decode_utf8_lossy(const uint8_t* bytes, size_t length) {
  std::string out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const Lead lead = classify(b);
    if (lead.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Walk as far as the sequence stays well-formed; a break ends one maximal subpart.
    size_t end = i + 1;
    bool complete = true;
    for (int k = 1; k < lead.length; ++k, ++end) {
      const uint8_t low = k == 1 ? lead.low : 0x80;
      const uint8_t high = k == 1 ? lead.high : 0xBF;
      if (end >= length || bytes[end] < low || bytes[end] > high) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(reinterpret_cast<const char*>(bytes + i), end - i);
    } else {
      out += kReplacement;
    }
    i = end;
  }
  return out;
}

}  // namespace megalo
