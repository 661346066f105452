#include "variant/bits.h"

#include <string>

namespace megalo {

Result<uint64_t> FieldHook::supply(std::string_view, uint64_t position, uint32_t width) {
  return DecodeError::out_of_data(position, width);
}

void FieldHook::refused(uint64_t, std::string_view) {}

void FieldHook::out_of_data(std::string_view, uint64_t, uint32_t) {}

Result<uint64_t> BitReader::read_slow(uint32_t width, std::string_view name) {
  if (hook_ == nullptr) return refuse(width);
  if (width - 1 > 63) return bad_width(width);
  if (source_) {
    auto value = hook_->supply(name, hooked_position_, width);
    if (value) hooked_position_ += width;
    return value;
  }
  if (hooked_bit_length_ - hooked_position_ < width) {
    hook_->out_of_data(name, hooked_position_, width);
    return DecodeError::out_of_data(hooked_position_, width);
  }
  const uint64_t start = hooked_position_;
  const uint64_t value = extract(start, width);
  hooked_position_ += width;
  hook_->field(name, start, width, value);
  return value;
}

Result<bool> BitReader::read_slow_bool(std::string_view name) {
  auto bit = read_slow(1, name);
  if (!bit) return std::move(bit.error());
  return *bit != 0;
}

Status BitReader::read_zero(uint32_t width, std::string_view message, std::string_view name) {
  if (width == 0) return {};
  auto value = read_bits(width, name);
  if (!value) return std::move(value.error());
  if (*value != 0) return refuse_field(std::string(message), "0");
  return {};
}

Result<int64_t> BitReader::read_index_or_none(uint32_t width, std::string_view name) {
  if (width < 4 || width > 8) return bad_width(width);
  auto stored = read_bits(width, name);
  if (!stored) return std::move(stored.error());
  return static_cast<int64_t>(*stored) - 1;
}

Result<uint64_t> BitReader::refuse(uint32_t width) const {
  if (width == 0 || width > 64) return bad_width(width);
  return DecodeError::out_of_data(position_, width);
}

DecodeError BitReader::bad_width(uint32_t width) {
  return DecodeError::invalid("a field of " + std::to_string(width) + " bit(s) cannot be read");
}

}  // namespace megalo
