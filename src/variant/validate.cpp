/*
 * Implements the C validator entries over read_valid_variant. Its result becomes 0, 1 or -1, with
 * an optional reason text and bit position. The narrower entries call validate_variant_at with
 * null outputs.
 */
#include "variant/validate.h"

#include <cstring>
#include <new>

#include "variant/variant.h"

namespace {

// Copies at most size - 1 bytes and always terminates. For example, size 4 and "no variant bytes"
// give "no ". It does nothing for a null reason or a zero size.
void copy_reason(const char* text, char* reason, size_t size) {
  if (!reason || size == 0) return;
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(reason, text, n);
  reason[n] = '\0';
}

}  // namespace

extern "C" int32_t validate_variant_reason(const uint8_t* data, uint64_t length, char* reason, size_t size) {
  return validate_variant_at(data, length, reason, size, nullptr);
}

extern "C" int32_t validate_variant_at(const uint8_t* data, uint64_t length, char* reason, size_t size,
                                       int64_t* position) {
  // The outputs are cleared first, so a valid result leaves the position at -1 and the reason
  // empty.
  if (position) *position = -1;
  copy_reason("", reason, size);
  if (data == nullptr) {
    copy_reason("no variant bytes", reason, size);
    return -1;
  }
  try {
    auto variant = quellix::read_valid_variant(data, length);
    if (variant) return 0;
    const quellix::decode_error& error = variant.error();
    copy_reason(quellix::describe(error).c_str(), reason, size);
    if (position) {
      // Running out of data reports where the failed read began. Other refusals report stopped_at
      // when it is set, and otherwise leave -1.
      if (error.kind == quellix::decode_error::error_kind::out_of_data) {
        *position = static_cast<int64_t>(error.position);
      } else if (error.stopped_at != quellix::decode_error::no_position) {
        *position = static_cast<int64_t>(error.stopped_at);
      }
    }
    return 1;
  } catch (const std::bad_alloc&) {
    copy_reason("out of memory", reason, size);
    return 1;
  } catch (...) {
    // Nothing in the decoder throws anything else; no failure may leave through a C interface.
    copy_reason("the validator failed", reason, size);
    return 1;
  }
}

extern "C" int32_t validate_variant(const uint8_t* data, uint64_t length) {
  return validate_variant_reason(data, length, nullptr, 0);
}
