// Wide engine texts (paths, names) as UTF-8 for the log and the replies. The C runtime's "%ls"
// goes through the "C" locale and stops at the first character outside Latin-1; the log's other
// texts are UTF-8, so every wide text is converted here instead. No heap: engine threads use it.
#pragma once

#include <cstddef>

// Converts the terminated UTF-16 text into `out` (`size` bytes, terminated). Surrogate pairs
// become one four-byte character; an unpaired surrogate becomes U+FFFD. A character that does
// not fit whole is left out with everything after it. Returns the bytes written.
template <typename Unit>
std::size_t utf8_from_utf16(const Unit* text, char* out, std::size_t size) {
  if (size == 0) return 0;
  std::size_t n = 0;
  for (const Unit* p = text; p && *p; ++p) {
    char32_t c = static_cast<char16_t>(*p);
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(p[1]) - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    const std::size_t width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (width >= size - n) break;
    unsigned char* o = reinterpret_cast<unsigned char*>(out + n);
    switch (width) {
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
    n += width;
  }
  out[n] = '\0';
  return n;
}

// A wide text of up to `Units` code units, converted once for a "%s": each unit gives at most
// three bytes (a pair, two units, gives four).
template <std::size_t Units>
struct utf8_text {
  char text[3 * Units + 1];
  template <typename Unit>
  explicit utf8_text(const Unit* wide) { utf8_from_utf16(wide, text, sizeof text); }
  const char* c_str() const { return text; }
};

// The module's wide texts are paths and names of at most 512 units.
using utf8_path = utf8_text<512>;
