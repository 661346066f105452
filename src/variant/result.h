#pragma once
// The one error value of the variant decoder and the result type every decoder returns.
// Nothing in the decoder throws: the first error ends the decode and is handed back up as is.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace quellix {

struct DecodeError {
  enum class Kind : uint8_t { OutOfData, Invalid };

  Kind kind = Kind::Invalid;
  uint64_t position = 0;  // OutOfData: the bit where the failed read began
  uint32_t width = 0;     // OutOfData: the bits that read wanted
  std::string message;    // Invalid: the refusal, as shown to the modder
  // Where the whole stream's reading stood when it was refused (past the refused field), set by
  // decode_variant; no_position for a refusal of the finished variant or of its size. Not part
  // of what the error is: two errors that say the same are equal wherever they were met.
  static constexpr uint64_t no_position = UINT64_MAX;
  uint64_t stopped_at = no_position;

  static DecodeError out_of_data(uint64_t position, uint32_t width) {
    return DecodeError{Kind::OutOfData, position, width, {}};
  }
  static DecodeError invalid(std::string message) {
    return DecodeError{Kind::Invalid, 0, 0, std::move(message)};
  }

  bool operator==(const DecodeError& other) const {
    return kind == other.kind && position == other.position && width == other.width && message == other.message;
  }
};

// "out of data at bit P, W bit(s) wanted" or the Invalid message itself.
std::string describe(const DecodeError& error);

// The value is held inline and the error behind a pointer: results are returned for every
// field of the stream, and only a failed decode pays for the error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(DecodeError error) : error_(std::make_unique<DecodeError>(std::move(error))) {}

  explicit operator bool() const { return error_ == nullptr; }
  bool ok() const { return error_ == nullptr; }

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

  DecodeError& error() { return *error_; }
  const DecodeError& error() const { return *error_; }

 private:
  T value_{};
  std::unique_ptr<DecodeError> error_;
};

// For steps that produce nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(DecodeError error) : error_(std::make_unique<DecodeError>(std::move(error))) {}

  explicit operator bool() const { return error_ == nullptr; }
  bool ok() const { return error_ == nullptr; }

  DecodeError& error() { return *error_; }
  const DecodeError& error() const { return *error_; }

 private:
  std::unique_ptr<DecodeError> error_;
};

using Status = Result<void>;

// Moves a step's value into its destination field, or hands its error on: a record then reads
// as the list of its fields.
template <class T>
Status store(Result<T> result, T& out) {
  if (!result) return std::move(result.error());
  out = std::move(*result);
  return {};
}

// Ends the enclosing decoder with the step's error, unchanged, when the step fails.
#define QUELLIX_TRY(step)                                                                    \
  do {                                                                                      \
    if (auto quellix_step_ = (step); !quellix_step_) return std::move(quellix_step_.error()); \
  } while (0)

}  // namespace quellix
