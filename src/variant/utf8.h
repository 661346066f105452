#pragma once

#include <cstdint>
#include <string>

namespace megalo {

// Bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(const uint8_t* bytes, size_t length);

}  // namespace megalo
