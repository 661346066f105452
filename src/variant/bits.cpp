#include "variant/bits.h"

#include <string>

namespace megalo {

Status BitReader::read_zero(uint32_t width, std::string_view message) {
  if (width == 0) return {};
  auto value = read_bits(width);
  if (!value) return std::move(value.error());
  if (*value != 0) return DecodeError::invalid(std::string(message));
  return {};
}

Result<int64_t> BitReader::read_index_or_none(uint32_t width) {
  if (width < 4 || width > 8) return bad_width(width);
  auto stored = read_bits(width);
  if (!stored) return std::move(stored.error());
  return static_cast<int64_t>(*stored) - 1;
}

Result<uint64_t> BitReader::refuse(uint32_t width) const {
  if (width == 0 || width > 64) return bad_width(width);
  return DecodeError::out_of_data(position_, width);
}

Result<bool> BitReader::refuse_bool() const { return DecodeError::out_of_data(position_, 1); }

DecodeError BitReader::bad_width(uint32_t width) {
  return DecodeError::invalid("a field of " + std::to_string(width) + " bit(s) cannot be read");
}

}  // namespace megalo
