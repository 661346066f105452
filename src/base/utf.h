// The one UTF codec of the module and the tools: UTF-16 code units to code points, and code points
// to UTF-8. No heap and no Windows header: engine threads use it for their log lines.
#pragma once

#include <cstddef>

// The code point at text[i], with i moved past it: a surrogate pair is taken whole, and an unpaired
// surrogate gives U+FFFD. `size` ends the text (a terminated one may give any size past its end:
// its terminator is no trailing surrogate).
template <typename Unit>
char32_t next_code_point(const Unit* text, std::size_t size, std::size_t& i) {
  char32_t c = static_cast<char16_t>(text[i++]);
  if (c >= 0xD800 && c <= 0xDBFF && i < size) {
    const char32_t low = static_cast<char16_t>(text[i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
}

// How many bytes of UTF-8 the code point takes.
constexpr std::size_t utf8_width(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Writes the code point's utf8_width(c) bytes of UTF-8 at `out`.
inline void put_utf8(char32_t c, char* out) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  switch (utf8_width(c)) {
    case 1: o[0] = static_cast<unsigned char>(c); break;
    case 2:
      o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      break;
    case 3:
      o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      break;
    default:
      o[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
      o[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      o[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
}
