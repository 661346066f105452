#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "variant/bits.h"

namespace quellix {

// One string per entry: the text of the first language that has one, empty when none does.
struct string_table {
  std::vector<std::string> strings;
};

// The simulation's string buffer.
inline constexpr uint64_t string_buffer_limit = 19456;
inline constexpr int language_count = 12;

template <class Reader>
decode_result<string_table> read_string_table(Reader& reader, uint32_t count_width, uint32_t offset_width,
                                              uint32_t size_width);

}  // namespace quellix
