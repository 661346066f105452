/*
 * Computes 64-bit FNV-1a hashes and, from two of them, a map code's 16-byte key.
 */
#include "content/level_key.h"

#include <cstdio>

namespace quellix {

std::uint64_t fnv1a_64(const void* bytes, std::size_t length, std::uint64_t basis) {
  auto p = static_cast<const unsigned char*>(bytes);
  std::uint64_t hash = basis;
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= p[i];
    hash *= fnv_prime;
  }
  return hash;
}

void level_key(const char* code, unsigned char key[16]) {
  char text[64];
  int length = std::snprintf(text, sizeof text, "QUELLIX map %s", code);
  if (length < 0) length = 0;
  // Output longer than 63 characters is cut: the 12-character prefix leaves room for 51 characters
  // of code.
  if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
  std::uint64_t halves[2] = {fnv1a_64(text, static_cast<std::size_t>(length), fnv_offset_basis),
                             fnv1a_64(text, static_cast<std::size_t>(length), fnv_swapped_basis)};
  for (int h = 0; h < 2; ++h) {
    // Byte b of each half takes bits 8b..8b+7, least significant first.
    for (int b = 0; b < 8; ++b) key[h * 8 + b] = static_cast<unsigned char>(halves[h] >> (8 * b));
  }
}

}  // namespace quellix
