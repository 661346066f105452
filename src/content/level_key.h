// The 16-byte key that identifies a level to the frontend: two FNV-1a hashes of one text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellix {

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_swapped_basis = 0x84222325cbf29ce4ull;  // the halves exchanged
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;

std::uint64_t fnv1a_64(const void* bytes, std::size_t length, std::uint64_t basis);

// The key of a map code: both hashes of "QUELLIX map <code>", each stored little-endian.
// It depends on the code alone, so every clone made under one code carries the same key.
void level_key(const char* code, unsigned char key[16]);

}  // namespace quellix
