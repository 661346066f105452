/*
 * Defines the out-of-line parts of the bit readers. These are the default hook callbacks, the
 * hooked read that either takes values from a source hook or reads the bytes and reports each
 * field, and the refusals for bad widths and short data.
 */
#include "variant/bits.h"

#include <string>

namespace quellix {

// A hook that does not override supply makes every read in source form fail as out of data.
decode_result<uint64_t> field_hook::supply(std::string_view, uint64_t position, uint32_t width) {
  return decode_error::out_of_data(position, width);
}

void field_hook::refused(uint64_t, std::string_view) {}

void field_hook::out_of_data(std::string_view, uint64_t, uint32_t) {}

decode_result<uint64_t> hooked_bit_reader::read_bits(uint32_t width, std::string_view name) {
  // Unsigned wrap makes width 0 fail here too, so only widths 1..64 are read.
  if (width - 1 > 63) return bad_field_width(width);
  if (source_) {
    auto value = hook_.supply(name, supplied_, width);
    // The source position advances only on a supplied value, so a failed read leaves it in place.
    if (value) supplied_ += width;
    return value;
  }
  const uint64_t start = bits_.position();
  auto value = bits_.read_bits(width);
  if (!value) {
    // The start position is reported because the failed read leaves the cursor where it was.
    hook_.out_of_data(name, start, width);
    return value;
  }
  hook_.field(name, start, width, *value);
  return value;
}

// A width outside 1..64 is reported as such, ahead of any shortage of data.
decode_result<uint64_t> bit_reader::refuse(uint32_t width) const {
  if (width == 0 || width > 64) return bad_field_width(width);
  return decode_error::out_of_data(position_, width);
}

decode_error bad_field_width(uint32_t width) {
  return decode_error::invalid("a field of " + std::to_string(width) + " bit(s) cannot be read");
}

}  // namespace quellix
