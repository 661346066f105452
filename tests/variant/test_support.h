#pragma once

#include <string>

#include "variant/bits.h"
#include "tests/variant/variant_builder.h"

namespace quellix::testing {

// Runs one decoder over what the writer wrote, after `lead` bits that the writer put first to
// place the end of the data, and states the outcome as one comparable text:
// "ok N" with N the bits the decoder consumed, or the error as the tool prints it.
template <class Decode>
std::string outcome(const bit_writer& w, uint32_t lead, Decode decode) {
  bit_reader reader(w.bytes().data(), w.bytes().size());
  if (lead > 0) (void)reader.read_bits(lead);
  auto result = decode(reader);
  if (!result) return describe(result.error());
  return "ok " + std::to_string(reader.position() - lead);
}

// One row of a decoder's case table: what to write, and the outcome text expected from it.
struct record_case {
  const char* name;
  writes write;
  std::string expected;
  uint32_t lead = 0;  // bits written before the record, to place the end of the data
};

inline std::string out_of_data(uint64_t position, uint32_t width) {
  return describe(decode_error::out_of_data(position, width));
}

}  // namespace quellix::testing
