/*
 * Builds indented JSON text in one string as values arrive in order. has_items_ holds one entry
 * per open container, recording whether it has a value yet. That entry decides both the comma
 * before the next value and whether the closing bracket gets its own line. after_key_ keeps the
 * value that follows a key on the same line.
 */
#include "variant/json_writer.h"

namespace quellix {

void json_writer::newline() {
  text_ += '\n';
  // Indents two spaces per open container.
  text_.append(2 * has_items_.size(), ' ');
}

void json_writer::before_value() {
  // A value right after a key takes no comma or newline, because the key already wrote them.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_items_.empty()) {
    if (has_items_.back()) text_ += ',';
    has_items_.back() = true;
    newline();
  }
}

void json_writer::open(char bracket) {
  before_value();
  text_ += bracket;
  has_items_.push_back(false);
}

void json_writer::close(char bracket) {
  const bool had_items = has_items_.back();
  // Popping before the newline indents the bracket to its parent's level, and an empty container
  // closes on the same line, giving "{}".
  has_items_.pop_back();
  if (had_items) newline();
  text_ += bracket;
}

void json_writer::key(std::string_view name) {
  before_value();
  quote(name);
  text_ += ": ";
  after_key_ = true;
}

void json_writer::number(int64_t value) {
  before_value();
  text_ += std::to_string(value);
}

void json_writer::unsigned_number(uint64_t value) {
  before_value();
  text_ += std::to_string(value);
}

void json_writer::raw(std::string_view json) {
  before_value();
  text_ += json;
}

void json_writer::boolean(bool value) {
  before_value();
  text_ += value ? "true" : "false";
}

void json_writer::null() {
  before_value();
  text_ += "null";
}

void json_writer::string(std::string_view value) {
  before_value();
  quote(value);
}

void json_writer::quote(std::string_view value) {
  static const char digits[] = "0123456789abcdef";
  text_ += '"';
  for (size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    const auto u = static_cast<unsigned char>(c);
    // An unpaired surrogate (utf8.h) has no UTF-8 form a reader takes: its escape.
    if (u == 0xED && at + 2 < value.size() && (static_cast<unsigned char>(value[at + 1]) & 0xE0) == 0xA0) {
      const unsigned code = 0xD000u | ((static_cast<unsigned char>(value[at + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(value[at + 2]) & 0x3Fu);
      text_ += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) text_ += digits[(code >> shift) & 0xF];
      at += 2;
      continue;
    }
    switch (c) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\n': text_ += "\\n"; break;
      case '\r': text_ += "\\r"; break;
      case '\t': text_ += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          text_ += "\\u00";
          text_ += digits[u >> 4];
          text_ += digits[u & 0xf];
        } else {
          text_ += c;
        }
    }
  }
  text_ += '"';
}

}  // namespace quellix
