// Hexadecimal text to bytes, as scripts hand over a variant.
#pragma once

#include <cstddef>

namespace quellix {

// Decodes `length` characters (an even count) into length / 2 bytes, first character of each
// pair the high four bits; "0"-"9", "a"-"f" and "A"-"F" only. False at any other character
// or an odd length (`out` may then hold a part of the bytes).
inline bool decode_hex(const char* text, std::size_t length, unsigned char* out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (length % 2 != 0) return false;
  for (std::size_t i = 0; i < length; i += 2) {
    int high = digit(text[i]);
    int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out[i / 2] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

}  // namespace quellix
