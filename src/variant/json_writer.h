#pragma once
// A small indented JSON writer: enough for the dump of a decoded variant.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellix {

class json_writer {
 public:
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  void key(std::string_view name);
  void number(int64_t value);
  void boolean(bool value);
  void string(std::string_view value);  // valid UTF-8 expected; control characters are escaped
  void null();
  void unsigned_number(uint64_t value);
  void raw(std::string_view json);  // a value already written as JSON

  // key followed by a value, the common case
  void field(std::string_view name, int64_t value) {
    key(name);
    number(value);
  }

  const std::string& text() const { return text_; }

 private:
  void open(char bracket);
  void close(char bracket);
  void before_value();
  void newline();
  void quote(std::string_view value);

  std::string text_;
  std::vector<bool> has_items_;  // per open container
  bool after_key_ = false;
};

}  // namespace quellix
