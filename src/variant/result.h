#pragma once
// The one error value of the variant decoder and the result type every decoder returns.
// Nothing in the decoder throws: the first error ends the decode and is handed back up as is.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace quellix {

struct decode_error {
  enum class error_kind : uint8_t { out_of_data, invalid };

  error_kind kind = error_kind::invalid;
  uint64_t position = 0;  // out_of_data: the bit where the failed read began
  uint32_t width = 0;     // out_of_data: the bits that read wanted
  std::string message;    // invalid: the refusal, as shown to the modder
  // Where the whole stream's reading stood when it was refused (past the refused field), set by
  // decode_variant; no_position for a refusal of the finished variant or of its size. Not part
  // of what the error is: two errors that say the same are equal wherever they were met.
  static constexpr uint64_t no_position = UINT64_MAX;
  uint64_t stopped_at = no_position;

  static decode_error out_of_data(uint64_t position, uint32_t width) {
    return decode_error{error_kind::out_of_data, position, width, {}};
  }
  static decode_error invalid(std::string message) {
    return decode_error{error_kind::invalid, 0, 0, std::move(message)};
  }

  bool operator==(const decode_error& other) const {
    return kind == other.kind && position == other.position && width == other.width && message == other.message;
  }
};

// "out of data at bit P, W bit(s) wanted" or the invalid message itself.
std::string describe(const decode_error& error);

// The value is held inline and the error behind a pointer: results are returned for every
// field of the stream, and only a failed decode pays for the error.
template <class T>
class [[nodiscard]] decode_result {
 public:
  decode_result(T value) : value_(std::move(value)) {}
  decode_result(decode_error error) : error_(std::make_unique<decode_error>(std::move(error))) {}

  explicit operator bool() const { return error_ == nullptr; }
  bool ok() const { return error_ == nullptr; }

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

  decode_error& error() { return *error_; }
  const decode_error& error() const { return *error_; }

 private:
  T value_{};
  std::unique_ptr<decode_error> error_;
};

// For steps that produce nothing but may fail.
template <>
class [[nodiscard]] decode_result<void> {
 public:
  decode_result() = default;
  decode_result(decode_error error) : error_(std::make_unique<decode_error>(std::move(error))) {}

  explicit operator bool() const { return error_ == nullptr; }
  bool ok() const { return error_ == nullptr; }

  decode_error& error() { return *error_; }
  const decode_error& error() const { return *error_; }

 private:
  std::unique_ptr<decode_error> error_;
};

using decode_status = decode_result<void>;

// Moves a step's value into its destination field, or hands its error on: a record then reads
// as the list of its fields.
template <class T>
decode_status store(decode_result<T> result, T& out) {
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
