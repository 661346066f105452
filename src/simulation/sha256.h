// SHA-256 of a run of bytes, for the status reply's fingerprint of the staged variant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellix {

// The digest of `length` bytes as 64 lower-case hexadecimal digits and a terminator.
void sha256_hex(const void* bytes, std::size_t length, char out[65]);

}  // namespace quellix
