// The call of the simulation's armour pick and its redirection to a stub within reach. Pure:
// addresses in, words and bytes out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellix {

constexpr std::uint32_t armor_call_word_offset = 0x182F08;  // 8 bytes, 8-aligned
constexpr std::uint32_t armor_call_offset = 0x182F09;       // E8 rel32
constexpr std::uint32_t armor_pick_offset = 0x2F2730;       // the call's target

// F8 E8 22 F8 16 00 8B D8: the end of the previous instruction, the call, then "mov ebx, eax".
constexpr std::uint64_t armor_call_word = 0xD88B0016F822E8F8ull;

constexpr std::size_t armor_stub_size = 12;

// Whether `word` has the shape of CU4's call word wherever a build put it: F8 E8, a displacement
// of the build's own, 8B D8. Only the displacement may differ from CU4's bytes.
bool armor_call_shape(std::uint64_t word);

// The offset the call of a word at `word_offset` reaches: the displacement counts from the end of
// the 5-byte call, which starts one byte into the word.
std::int64_t armor_call_target(std::uint64_t word, std::uint32_t word_offset);

// mov rax, target; jmp rax
void write_armor_stub(std::uint8_t out[armor_stub_size], std::uint64_t target);

// The call word with its displacement aimed at `stub`, for a call at `call_address`. False when
// the stub lies beyond a 32-bit displacement.
bool patched_armor_call_word(std::uint64_t call_address, std::uint64_t stub, std::uint64_t* out);

// The stub page search: for d = 4g, 5g, ... while d < 0x70000000 and d < call_address, tries the
// page at (call_address - d) rounded down to g. Returns the first page `try_at` hands back, or null.
template <typename TryAt>
void* find_stub_page(std::uint64_t call_address, std::uint64_t granularity, TryAt try_at) {
  if (granularity == 0) return nullptr;
  for (std::uint64_t d = 4 * granularity; d < 0x70000000ull && d < call_address; d += granularity) {
    if (void* page = try_at((call_address - d) / granularity * granularity)) return page;
  }
  return nullptr;
}

}  // namespace quellix
