#pragma once
// The cursor over a variant's bytes, and the hooked reader built on it. Bits are taken most
// significant first within each byte, and a field of width w is assembled most significant bit
// first.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#if defined(_MSC_VER)
#include <stdlib.h>
#endif

#include "variant/result.h"

// The validator's successful read is its inner loop: inlined into every decoder, whatever the
// compiler's size estimate of the decoder around it (bench_variant: about a tenth of the
// validator's time when GCC leaves some reads out of line).
#if defined(_MSC_VER)
#define QUELLIX_ALWAYS_INLINE __forceinline
#else
#define QUELLIX_ALWAYS_INLINE [[gnu::always_inline]] inline
#endif

namespace quellix {

// Sees the stream as the format names it: every field with its name, position, width and
// value, inside the records and list elements that hold it. The field map of explain, the
// complete dump and the encoder are hooks over the one decoder; the validator runs without one.
class field_hook {
 public:
  virtual ~field_hook() = default;
  virtual void enter(std::string_view name) = 0;  // a record (or list) named name
  virtual void enter(uint64_t index) = 0;         // element index of the list entered last
  // A list (its elements follow, each entered by index); an empty list is entered and left.
  virtual void enter_list(std::string_view name) { enter(name); }
  virtual void leave() = 0;
  // A field read from the data.
  virtual void field(std::string_view name, uint64_t position, uint32_t width, uint64_t value) = 0;
  // A read that found too few bits left.
  virtual void out_of_data(std::string_view name, uint64_t position, uint32_t width);
  // A source hook gives each field's value instead of the data (see hooked_bit_reader's source form).
  virtual decode_result<uint64_t> supply(std::string_view name, uint64_t position, uint32_t width);
  // The decoder is about to refuse a field's value: the field at position (last_field: the one
  // read last) and the values it would have taken.
  virtual void refused(uint64_t position, std::string_view allowed);

  static constexpr uint64_t last_field = UINT64_MAX;
};

// The refusal of a width no field of the format has (0, or over 64).
decode_error bad_field_width(uint32_t width);

// The reads both readers build on their read_bits, alike in both.
template <class Reader>
class field_reads {
 public:
  QUELLIX_ALWAYS_INLINE decode_result<bool> read_bool(std::string_view name = {}) {
    auto bit = self().read_bits(1, name);
    if (!bit) [[unlikely]] return std::move(bit.error());
    return *bit != 0;
  }

  // A field that must hold 0; a non-zero field is consumed and refused with message.
  decode_status read_zero(uint32_t width, std::string_view message, std::string_view name = {}) {
    if (width == 0) return {};
    auto value = self().read_bits(width, name);
    if (!value) [[unlikely]] return std::move(value.error());
    if (*value != 0) [[unlikely]] return self().refuse_field(std::string(message), "0");
    return {};
  }

  // The format stores an optional index as index + 1, 0 meaning none (-1 here).
  decode_result<int64_t> read_index_or_none(uint32_t width, std::string_view name = {}) {
    if (width < 4 || width > 8) [[unlikely]] return bad_field_width(width);
    auto stored = self().read_bits(width, name);
    if (!stored) [[unlikely]] return std::move(stored.error());
    return static_cast<int64_t>(*stored) - 1;
  }

 private:
  Reader& self() { return static_cast<Reader&>(*this); }
};

decode_error bad_field_width(uint32_t width);

// The validator's reader: the bytes and a cursor, nothing else. The decoders are templates over
// their reader; with this one the hooks' scopes and refusal notes compile to nothing.
class bit_reader : public field_reads<bit_reader> {
 public:
  bit_reader(const uint8_t* data, uint64_t length)
      : data_(data), length_(length), bit_length_(length > max_bytes ? max_bytes * 8 : length * 8) {}

  uint64_t position() const { return position_; }
  uint64_t remaining() const { return bit_length_ - position_; }

  // width 1..64. On out_of_data the position does not move. name is the field's name in the
  // record being read, for the hooked reader; unused here.
  // The failure paths are kept out of line, so that what is inlined is the successful read.
  QUELLIX_ALWAYS_INLINE decode_result<uint64_t> read_bits(uint32_t width, std::string_view = {}) {
    if (width - 1 > 63 || remaining() < width) [[unlikely]] return refuse(width);
    const uint64_t value = extract(position_, width);
    position_ += width;
    return value;
  }

  // Scopes name records and list elements for hooks; this reader has none.
  struct scope_hold {
    ~scope_hold() {}  // a scope is held for its extent, not used: no unused-variable warning
  };
  [[nodiscard]] scope_hold scope(std::string_view) { return {}; }
  [[nodiscard]] scope_hold list(std::string_view) { return {}; }
  [[nodiscard]] scope_hold element(uint64_t) { return {}; }

  // The refusal of a field's value: the message as the validator gives it. (The hooked reader
  // also tells its hook where the field starts and what it would have taken.)
  decode_error refuse_field(std::string message, std::string_view, uint64_t = 0) const {
    return decode_error::invalid(std::move(message));
  }

  static constexpr bool hooked() { return false; }

 private:
  // Whole-word extraction: the 8 bytes at the field's byte, plus one more byte when the field
  // reaches past them (an unaligned 64-bit field). Callers have checked the length.
  uint64_t extract(uint64_t at, uint32_t width) const {
    const uint64_t byte = at >> 3;
    const unsigned shift = static_cast<unsigned>(at & 7);
    uint64_t word = load_word(byte) << shift;
    if (shift + width > 64) word |= static_cast<uint64_t>(data_[byte + 8]) >> (8 - shift);
    return word >> (64 - width);
  }

  uint64_t load_word(uint64_t byte) const {
    if (length_ - byte >= 8) {
      uint64_t word;
      std::memcpy(&word, data_ + byte, 8);
      return to_big_endian(word);
    }
    uint64_t word = 0;
    for (uint64_t i = 0; i < 8; ++i) word = (word << 8) | (byte + i < length_ ? data_[byte + i] : 0);
    return word;
  }

  static uint64_t to_big_endian(uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
      return word;
    } else {
#if defined(_MSC_VER)
      return _byteswap_uint64(word);
#else
      return __builtin_bswap64(word);
#endif
    }
  }

  decode_result<uint64_t> refuse(uint32_t width) const;

  // Keeps 8 x length representable; no real variant comes anywhere near it.
  static constexpr uint64_t max_bytes = UINT64_MAX / 8;

  const uint8_t* data_;
  uint64_t length_;
  uint64_t bit_length_;
  uint64_t position_ = 0;
};

// The same decoders over the same bytes, every field, record and list element also shown to a
// hook: the field map of explain and the complete dump. In its source form there are no bytes
// and every field's value comes from the hook, so that the decoder's own walk of the format
// drives the encoder.
class hooked_bit_reader : public field_reads<hooked_bit_reader> {
 public:
  hooked_bit_reader(const uint8_t* data, uint64_t length, field_hook& hook) : bits_(data, length), hook_(hook) {}
  // No bytes: every field's value comes from source.supply(). remaining() is 0 throughout.
  explicit hooked_bit_reader(field_hook& source) : bits_(nullptr, 0), hook_(source), source_(true) {}

  uint64_t position() const { return source_ ? supplied_ : bits_.position(); }
  uint64_t remaining() const { return bits_.remaining(); }

  decode_result<uint64_t> read_bits(uint32_t width, std::string_view name = {});

  // A named record or list, or one element of a list, from here to the end of the scope.
  class scope_hold {
   public:
    scope_hold(const scope_hold&) = delete;
    scope_hold& operator=(const scope_hold&) = delete;
    ~scope_hold() { hook_.leave(); }

   private:
    friend class hooked_bit_reader;
    explicit scope_hold(field_hook& hook) : hook_(hook) {}
    field_hook& hook_;
  };
  [[nodiscard]] scope_hold scope(std::string_view name) {
    hook_.enter(name);
    return scope_hold(hook_);
  }
  [[nodiscard]] scope_hold list(std::string_view name) {
    hook_.enter_list(name);
    return scope_hold(hook_);
  }
  [[nodiscard]] scope_hold element(uint64_t index) {
    hook_.enter(index);
    return scope_hold(hook_);
  }

  // The refusal of a field's value: the message as the validator gives it; for the hook, where
  // the field starts (field_hook::last_field for the field just read) and what it would have taken.
  decode_error refuse_field(std::string message, std::string_view allowed,
                            uint64_t field_position = field_hook::last_field) const {
    hook_.refused(field_position, allowed);
    return decode_error::invalid(std::move(message));
  }

  static constexpr bool hooked() { return true; }

 private:
  bit_reader bits_;
  field_hook& hook_;
  bool source_ = false;
  uint64_t supplied_ = 0;  // the source form's position
};

}  // namespace quellix
