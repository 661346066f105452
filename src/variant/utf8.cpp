#include "variant/utf8.h"

#include "base/utf.h"

namespace quellix {

std::string decode_utf8_lossy(const uint8_t* bytes, size_t length) {
  std::string out;
  out.reserve(length);
  // A well-formed sequence comes back as its own bytes; what is not UTF-8 as U+FFFD's.
  for (size_t i = 0; i < length;) {
    append_code_point(out, next_utf8_code_point(reinterpret_cast<const char*>(bytes), length, i, utf8_rule::lossy));
  }
  return out;
}

void append_code_point(std::string& out, uint32_t code) {
  char bytes[4];
  put_utf8(code, bytes);
  out.append(bytes, utf8_width(code));
}

bool code_points(std::string_view text, std::vector<uint32_t>& out) {
  for (size_t at = 0; at < text.size();) {
    const char32_t code = next_utf8_code_point(text.data(), text.size(), at, utf8_rule::surrogates);
    if (code == utf8_refused) return false;
    out.push_back(code);
  }
  return true;
}

}  // namespace quellix
