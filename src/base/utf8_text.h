// Wide engine texts (paths, names) as UTF-8 for the log and the replies. The C runtime's "%ls"
// goes through the "C" locale and stops at the first character outside Latin-1; the log's other
// texts are UTF-8, so every wide text is converted here instead. No heap: engine threads use it.
#pragma once

#include <cstddef>

#include "base/utf.h"

namespace quellix {

// Converts the terminated UTF-16 text into `out` (`size` bytes, terminated). Surrogate pairs
// become one four-byte character; an unpaired surrogate becomes U+FFFD. A character that does
// not fit whole is left out with everything after it. Returns the bytes written.
template <typename Unit>
std::size_t utf8_from_utf16(const Unit* text, char* out, std::size_t size) {
  if (size == 0) return 0;
  std::size_t n = 0;
  std::size_t units = 0;
  while (text && text[units]) ++units;
  for (std::size_t i = 0; i < units;) {
    const char32_t c = next_code_point(text, units, i);
    const std::size_t width = utf8_width(c);
    if (width >= size - n) break;
    put_utf8(c, out + n);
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

}  // namespace quellix
