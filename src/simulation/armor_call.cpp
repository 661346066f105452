/*
 * Builds and reads the redirected armour-pick call: the 12-byte absolute-jump stub, the call word
 * re-aimed at that stub, and checks of a word's shape and of where its call lands.
 */
#include "simulation/armor_call.h"

#include <cstring>

namespace quellix {

void write_armor_stub(std::uint8_t out[armor_stub_size], std::uint64_t target) {
  // 48 B8 is mov rax, imm64, whose eight bytes follow least significant first; FF E0 is jmp rax.
  out[0] = 0x48;
  out[1] = 0xB8;
  for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<std::uint8_t>(target >> (8 * i));
  out[10] = 0xFF;
  out[11] = 0xE0;
}

bool patched_armor_call_word(std::uint64_t call_address, std::uint64_t stub, std::uint64_t* out) {
  // Counted from the end of the 5-byte call, e.g. stub 0xF000 and call 0x10000 give 0xF000 -
  // 0x10005 = -0x1005.
  auto displacement = static_cast<std::int64_t>(stub - (call_address + 5));
  if (displacement < INT32_MIN || displacement > INT32_MAX) return false;
  auto rel = static_cast<std::uint32_t>(displacement);
  // Bytes 2 to 5 of the word hold the displacement, little-endian.
  *out = (armor_call_word & ~(0xFFFFFFFFull << 16)) | (std::uint64_t{rel} << 16);
  return true;
}

bool armor_call_shape(std::uint64_t word) {
  constexpr std::uint64_t fixed = 0xFFFF00000000FFFFull;  // all but the displacement's four bytes
  return (word & fixed) == (armor_call_word & fixed);
}

std::int64_t armor_call_target(std::uint64_t word, std::uint32_t word_offset) {
  // The int32 cast sign-extends; for CU4's word, 0x182F08 + 1 + 5 + 0x16F822 = 0x2F2730,
  // armor_pick_offset.
  const auto displacement = static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 16));
  return std::int64_t{word_offset} + 1 + 5 + displacement;
}

}  // namespace quellix
