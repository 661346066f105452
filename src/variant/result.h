#pragma once
// The one error value of the variant decoder and the result type every decoder returns.
// Nothing in the decoder throws: the first error ends the decode and is handed back up as is.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace megalo {

struct DecodeError {
  enum class Kind : uint8_t { OutOfData, Invalid };

  Kind kind = Kind::Invalid;
  uint64_t position = 0;  // OutOfData: the bit where the failed read began
  uint32_t width = 0;     // OutOfData: the bits that read wanted
  std::string message;    // Invalid: the refusal, as shown to the modder

  static DecodeError out_of_data(uint64_t position, uint32_t width) {
    return DecodeError{Kind::OutOfData, position, width, {}};
  }
  static DecodeError invalid(std::string message) {
    return DecodeError{Kind::Invalid, 0, 0, std::move(message)};
  }

  bool operator==(const DecodeError&) const = default;
};

// "out of data at bit P, W bit(s) wanted" or the Invalid message itself.
std::string describe(const DecodeError& error);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(DecodeError error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  bool ok() const { return state_.index() == 0; }

  T& operator*() { return *std::get_if<0>(&state_); }
  const T& operator*() const { return *std::get_if<0>(&state_); }
  T* operator->() { return std::get_if<0>(&state_); }
  const T* operator->() const { return std::get_if<0>(&state_); }

  DecodeError& error() { return *std::get_if<1>(&state_); }
  const DecodeError& error() const { return *std::get_if<1>(&state_); }

 private:
  std::variant<T, DecodeError> state_;
};

// For steps that produce nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(DecodeError error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_.has_value(); }
  bool ok() const { return !error_.has_value(); }

  DecodeError& error() { return *error_; }
  const DecodeError& error() const { return *error_; }

 private:
  std::optional<DecodeError> error_;
};

using Status = Result<void>;

// Ends the enclosing decoder with the step's error, unchanged, when the step fails.
#define MEGALO_TRY(step)                                                       \
  do {                                                                         \
    if (auto megalo_step_ = (step); !megalo_step_) return std::move(megalo_step_.error()); \
  } while (0)

}  // namespace megalo
