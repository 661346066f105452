#pragma once
// Number formatting shared by the refusal texts.

#include <cstdint>
#include <string>

namespace quellix {

// 0x followed by lower-case digits without leading zeros: 0 -> "0x0", 20480 -> "0x5000".
std::string hex(uint64_t value);

}  // namespace quellix
