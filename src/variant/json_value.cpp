/*
 * Parses JSON text into a json_value tree and writes a tree back out as indented JSON. json_parser
 * reads the text once by recursive descent, with at_ as its only cursor. Each value routine leaves
 * at_ just past what it read, and every error reports the line and column of at_. Nesting deeper
 * than max_depth is refused rather than recursed into. write_json turns the tree back into text
 * through json_writer and puts any array made only of numbers on one line.
 */
#include "variant/json_value.h"

#include <cstring>
#include <optional>

#include "variant/json_writer.h"
#include "variant/utf8.h"

namespace quellix {

// Searches members in order; with duplicate keys the first one wins, although the parser keeps all
// of them.
json_value* json_value::member(std::string_view name) {
  for (auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

const json_value* json_value::member(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

namespace {

// Deep enough for any variant's layout, shallow enough for the stack.
constexpr int max_depth = 64;

class json_parser {
 public:
  explicit json_parser(std::string_view text) : text_(text) {}

  // The text must be exactly one value followed only by whitespace, e.g. "{} x" fails with "text
  // after the document".
  decode_result<json_value> document() {
    json_value value;
    QUELLIX_TRY(parse(value, 0));
    skip_space();
    if (at_ != text_.size()) return fail("text after the document");
    return value;
  }

 private:
  decode_error fail(const std::string& reason) const {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < at_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return decode_error::invalid("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason);
  }

  // strchr also matches its string's terminating NUL, so the '\0' test stops a NUL byte from
  // counting as whitespace.
  void skip_space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr && text_[at_] != '\0') ++at_;
  }

  // Matches only the exact word at at_ and then advances past it; because substr shortens near the
  // end, a truncated "nul" simply fails to match.
  bool take(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  decode_status parse(json_value& out, int depth) {
    // depth rises by one for each nested object or array, so a value 65 levels deep fails.
    if (depth > max_depth) return fail("nested too deep");
    skip_space();
    if (at_ >= text_.size()) return fail("a value is missing");
    const char c = text_[at_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out.kind = json_value::value_kind::string;
      return string(out.text);
    }
    // null leaves out at its default kind, which is already null.
    if (take("null")) return {};
    if (take("true") || take("false")) {
      out.kind = json_value::value_kind::boolean;
      out.boolean = text_[at_ - 4] == 't';  // "true" ends here; "false" has an 'a' there
      return {};
    }
    // A leading '-' is accepted here, but number keeps such a value as a number that is not whole.
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    return fail(std::string("unexpected character '") + c + "'");
  }

  decode_status object(json_value& out, int depth) {
    out.kind = json_value::value_kind::object;
    ++at_;
    skip_space();
    // "{}" is handled before the loop, so a trailing comma as in {"a":1,} still fails at the
    // missing member name.
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return {};
    }
    while (true) {
      skip_space();
      if (at_ >= text_.size() || text_[at_] != '"') return fail("a member name in double quotes is missing");
      std::string key;
      QUELLIX_TRY(string(key));
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("':' is missing after a member name");
      ++at_;
      // The member is appended before its value is parsed, so parse fills it in place.
      out.members.push_back({std::move(key), json_value{}});
      QUELLIX_TRY(parse(out.members.back().value, depth + 1));
      skip_space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return {};
      }
      return fail("',' or '}' expected");
    }
  }

  decode_status array(json_value& out, int depth) {
    out.kind = json_value::value_kind::array;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return {};
    }
    while (true) {
      // As with objects, the element is created first and filled by parse; "[1,]" fails because
      // parse finds ']' where a value should be.
      out.items.emplace_back();
      QUELLIX_TRY(parse(out.items.back(), depth + 1));
      skip_space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return {};
      }
      return fail("',' or ']' expected");
    }
  }

  decode_status number(json_value& out) {
    out.kind = json_value::value_kind::number;
    const size_t start = at_;
    // The scan takes any run of digits, '.', 'e', 'E', '+' and '-' and keeps it in text without
    // checking it against JSON's number grammar.
    if (text_[at_] == '-') ++at_;
    while (at_ < text_.size() && std::strchr("0123456789.eE+-", text_[at_]) != nullptr && text_[at_] != '\0') ++at_;
    out.text = std::string(text_.substr(start, at_ - start));
    // whole requires digits only and no leading zero unless the text is "0": "0" and "42" are
    // whole, while "007", "-3" and "1.5" are not.
    out.whole = !out.text.empty() && out.text.find_first_not_of("0123456789") == std::string::npos &&
                (out.text.size() == 1 || out.text[0] != '0');
    if (!out.whole) {
      // Apart from a lone "-", a number that is not whole is accepted and kept as its text, for a
      // field to refuse later.
      if (out.text == "-" || out.text.empty()) return fail("not a number");
      return {};
    }
    uint64_t value = 0;
    for (char digit : out.text) {
      const uint64_t d = static_cast<uint64_t>(digit - '0');
      // Checks before multiplying, since value * 10 + d fits only while value <= (UINT64_MAX - d)
      // / 10: 18446744073709551615 is whole, but 18446744073709551616 is not.
      if (value > (UINT64_MAX - d) / 10) {
        out.whole = false;  // beyond 64 bits: no field holds it
        return {};
      }
      value = value * 10 + d;
    }
    out.number = value;
    return {};
  }

  decode_result<uint32_t> hex4() {
    if (at_ + 4 > text_.size()) return fail("a \\u escape needs four hex digits");
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      code <<= 4;
      if (h >= '0' && h <= '9') code |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') code |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') code |= static_cast<uint32_t>(h - 'A' + 10);
      else return fail("a \\u escape needs four hex digits");
    }
    return code;
  }

  // The low surrogate of a \u escape that follows at once, without taking it.
  std::optional<uint32_t> low_surrogate_next() const {
    // Only peeks, leaving at_ where it is, so when there is no match the following escape is read
    // normally on the next pass.
    if (text_.substr(at_, 2) != "\\u" || at_ + 6 > text_.size()) return std::nullopt;
    uint32_t code = 0;
    for (size_t i = at_ + 2; i < at_ + 6; ++i) {
      const char h = text_[i];
      code <<= 4;
      if (h >= '0' && h <= '9') code |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') code |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') code |= static_cast<uint32_t>(h - 'A' + 10);
      else return std::nullopt;
    }
    if (code < 0xDC00 || code >= 0xE000) return std::nullopt;
    return code;
  }

  decode_status string(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return {};
      // Bytes of 0x80 and above pass through unchanged; only bytes below 0x20 are refused.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) break;
      const char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto code = hex4();
          if (!code) return std::move(code.error());
          uint32_t c32 = *code;
          // A pair becomes its code point; an unpaired surrogate stays one (a variant's UTF-16
          // text may hold it, utf8.h).
          if (c32 >= 0xD800 && c32 < 0xDC00) {
            if (auto low = low_surrogate_next()) {
              c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*low - 0xDC00);
              at_ += 6;
            }
          }
          append_code_point(out, c32);
          break;
        }
        default: return fail(std::string("unknown escape \\") + e);
      }
    }
    // Reached when the text ends inside a string, including just after a backslash.
    return fail("a string is not closed");
  }

  std::string_view text_;
  size_t at_ = 0;
};

bool all_numbers(const json_value& value) {
  for (const auto& item : value.items) {
    if (item.kind != json_value::value_kind::number) return false;
  }
  return true;
}

void put(json_writer& j, const json_value& value) {
  switch (value.kind) {
    case json_value::value_kind::null: j.null(); break;
    case json_value::value_kind::boolean: j.boolean(value.boolean); break;
    case json_value::value_kind::number:
      if (value.whole) {
        j.unsigned_number(value.number);
      } else {
        j.raw(value.text);
      }
      break;
    case json_value::value_kind::string: j.string(value.text); break;
    case json_value::value_kind::array:
      // The one-line form is used only for a non-empty array of numbers; an empty array goes
      // through begin_array and prints as "[]".
      if (!value.items.empty() && all_numbers(value)) {
        std::string line = "[";
        for (size_t i = 0; i < value.items.size(); ++i) {
          if (i > 0) line += ", ";
          // A number that is not whole is written exactly as it was read.
          line += value.items[i].whole ? std::to_string(value.items[i].number) : value.items[i].text;
        }
        j.raw(line + "]");
        break;
      }
      j.begin_array();
      for (const auto& item : value.items) put(j, item);
      j.end_array();
      break;
    case json_value::value_kind::object:
      j.begin_object();
      for (const auto& [key, member] : value.members) {
        j.key(key);
        put(j, member);
      }
      j.end_object();
      break;
  }
}

}  // namespace

decode_result<json_value> parse_json(std::string_view text) { return json_parser(text).document(); }

json_value json_number(uint64_t value) {
  json_value v;
  v.kind = json_value::value_kind::number;
  v.whole = true;
  v.number = value;
  return v;
}

json_value json_string(std::string text) {
  json_value v;
  v.kind = json_value::value_kind::string;
  v.text = std::move(text);
  return v;
}

std::string write_json(const json_value& value) {
  json_writer j;
  put(j, value);
  return j.text() + "\n";
}

}  // namespace quellix
