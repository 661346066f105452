// The one UTF codec of the module, the tools and the variant validator: UTF-16 code units to code
// points and back, UTF-8 bytes to code points and back. No heap and no Windows header: engine
// threads use it for their log lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace quellix {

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

// What a UTF-8 decoder makes of bytes that are not UTF-8.
enum class utf8_rule {
  // Refused: a path, a name or a code that reaches the platform or the engine would name
  // something else (the same set MultiByteToWideChar's MB_ERR_INVALID_CHARS refuses).
  strict,
  // Each maximal ill-formed part becomes one U+FFFD, as Unicode recommends: the variant's string
  // tables, which are read as the game reads them and never refused for a byte.
  lossy,
  // As strict, but a surrogate's three-byte form is taken as that code point (WTF-8): the
  // variant's JSON texts, which hold what UTF-16 allows and UTF-8 does not.
  surrogates,
};

// What next_utf8_code_point gives for bytes the rule refuses.
inline constexpr char32_t utf8_refused = 0xFFFFFFFF;

// The code point at text[i], with i moved past it; `size` ends the text. Bytes that are not
// UTF-8 give utf8_refused under the strict and surrogates rules (i is then of no use), and under
// the lossy rule U+FFFD with i past the maximal ill-formed part.
inline char32_t next_utf8_code_point(const char* text, std::size_t size, std::size_t& i, utf8_rule rule) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  // The sequence's length and the range its second byte must fall in: the narrower ranges leave
  // out overlong forms, surrogates (unless the rule takes them) and values past U+10FFFF.
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3, low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3, high = rule == utf8_rule::surrogates ? 0xBF : 0x9F;
  } else if (lead == 0xF0) {
    length = 4, low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4, high = 0x8F;
  }
  const char32_t bad = rule == utf8_rule::lossy ? 0xFFFD : utf8_refused;
  if (length == 0) return bad;
  char32_t c = lead & (0xFF >> (length + 1));
  for (int k = 1; k < length; ++k) {
    // A break ends the ill-formed part before the byte that broke it.
    if (i >= size || byte(i) < (k == 1 ? low : 0x80) || byte(i) > (k == 1 ? high : 0xBF)) return bad;
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  return c;
}

// The UTF-16 code units of a code point (1 or 2), written at `out`.
template <typename Unit>
std::size_t put_utf16(char32_t c, Unit* out) {
  if (c < 0x10000) {
    out[0] = static_cast<Unit>(c);
    return 1;
  }
  c -= 0x10000;
  out[0] = static_cast<Unit>(0xD800 + (c >> 10));
  out[1] = static_cast<Unit>(0xDC00 + (c & 0x3FF));
  return 2;
}

// Strict UTF-16 of UTF-8 text into `out`, `capacity` units with its terminator, for the engine's
// fixed buffers. False, with out[0] terminated, when the text is not UTF-8 or does not fit.
template <typename Unit>
bool utf16_into(std::string_view text, Unit* out, std::size_t capacity) {
  if (capacity == 0) return false;
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_utf8_code_point(text.data(), text.size(), i, utf8_rule::strict);
    if (c == utf8_refused || n + (c < 0x10000 ? 1 : 2) >= capacity) {
      out[0] = 0;
      return false;
    }
    n += put_utf16(c, out + n);
  }
  out[n] = 0;
  return true;
}

// How many UTF-16 code units strict UTF-16 of the text takes (no terminator), or -1 when it is
// not UTF-8.
inline long utf16_length(std::string_view text) {
  long units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_utf8_code_point(text.data(), text.size(), i, utf8_rule::strict);
    if (c == utf8_refused) return -1;
    units += c < 0x10000 ? 1 : 2;
  }
  return units;
}

}  // namespace quellix
