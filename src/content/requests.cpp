#include "content/requests.h"

#include <cstring>
#include <limits>

namespace quellix {
namespace {

// One byte of look-ahead over the request: the next byte (0 to 255), or -1 at its end.
struct cursor {
  std::string_view text;
  std::size_t at = 0;
  int peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
  void take() { ++at; }
};

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void skip_spaces(cursor& in) {
  while (is_space(in.peek())) in.take();
}

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Optional sign, optional 0x, hexadecimal digits; wraps modulo 2^64 as the runtime does. The
// address must end at a blank or at the end of the request: "12Q2" is no address, and neither
// runs into the next field.
bool read_hex(cursor& in, std::uint64_t* out) {
  skip_spaces(in);
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.take();
  }
  std::uint64_t value = 0;
  bool digits = false;
  if (in.peek() == '0') {
    in.take();
    digits = true;
    if (in.peek() == 'x' || in.peek() == 'X') {
      in.take();
      digits = false;  // "0x" must be followed by a digit
    }
  }
  for (; hex_digit(in.peek()) >= 0; in.take()) {
    value = value * 16 + static_cast<std::uint64_t>(hex_digit(in.peek()));
    digits = true;
  }
  if (!digits || (in.peek() != -1 && !is_space(in.peek()))) return false;
  *out = negative ? 0 - value : value;
  return true;
}

// Optional sign and decimal digits. A value beyond 32 bits is held at the nearest limit, so a
// huge target reads as out of range instead of wrapping into a valid index.
bool read_int(cursor& in, std::int32_t* out) {
  skip_spaces(in);
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.take();
  }
  if (in.peek() < '0' || in.peek() > '9') return false;
  std::int64_t value = 0;
  for (; in.peek() >= '0' && in.peek() <= '9'; in.take()) {
    if (value <= std::numeric_limits<std::int32_t>::max()) value = value * 10 + (in.peek() - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
  *out = static_cast<std::int32_t>(value);
  return true;
}

// The whole word up to the next blank. Bytes after a zero byte are read past but are not text.
bool read_word(cursor& in, request_word* out) {
  skip_spaces(in);
  bool any = false;
  bool ended = false;
  out->length = 0;
  for (; in.peek() != -1 && !is_space(in.peek()); in.take()) {
    any = true;
    if (ended || in.peek() == 0) {
      ended = true;
      continue;
    }
    if (out->length < request_word_size - 1) out->text[out->length] = static_cast<char>(in.peek());
    ++out->length;
  }
  out->text[out->length < request_word_size - 1 ? out->length : request_word_size - 1] = '\0';
  return any;
}

}  // namespace

int parse_scenario_request(std::string_view text, scenario_request* out) {
  cursor in{text};
  if (!read_hex(in, &out->table)) return 0;
  if (!read_hex(in, &out->list)) return 1;
  if (!read_word(in, &out->new_code)) return 2;
  if (!read_word(in, &out->source_code)) return 3;
  return 4;
}

int parse_place_request(std::string_view text, place_request* out) {
  cursor in{text};
  if (!read_hex(in, &out->list)) return 0;
  if (!read_word(in, &out->code)) return 1;
  if (!read_int(in, &out->target)) return 2;
  request_word option;
  while (read_word(in, &option)) {
    if (std::strcmp(option.text, "insert") == 0 && option.length == 6) {
      out->insert = true;
    } else if (std::strcmp(option.text, "no-padding") == 0 && option.length == 10) {
      out->pad = false;
    } else if (out->unknown_option.length == 0) {
      out->unknown_option = option;
    }
  }
  return 3;
}

int parse_remove_request(std::string_view text, remove_request* out) {
  cursor in{text};
  if (!read_hex(in, &out->table)) return 0;
  if (!read_hex(in, &out->list)) return 1;
  if (!read_word(in, &out->code)) return 2;
  return 3;
}



bool fits_map_code(const request_word& word) { return word.length >= 1 && word.length <= map_code_max; }

bool is_map_code(const request_word& word) {
  if (!fits_map_code(word)) return false;
  for (std::size_t i = 0; i < word.length; ++i) {
    char c = word.text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

namespace {

// The length of the well-formed UTF-8 character at `p` (at most `left` bytes), or 0.
std::size_t utf8_character(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (left < n || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return n;
}

}  // namespace

void word_for_message(const request_word& word, char (&out)[request_word_size]) {
  // The log and the replies are UTF-8: a byte that is not part of a character is shown as U+FFFD.
  const auto* in = reinterpret_cast<const unsigned char*>(word.text);
  const std::size_t kept = word.length < request_word_size ? word.length : request_word_size - 1;
  char whole[3 * request_word_size];
  std::size_t boundaries[request_word_size + 1];  // where each character of `whole` ends
  std::size_t characters = 0, used = 0;
  for (std::size_t at = 0; at < kept;) {
    const std::size_t n = utf8_character(in + at, kept - at);
    if (n) {
      std::memcpy(whole + used, word.text + at, n);
      used += n;
    } else {
      std::memcpy(whole + used, "\xEF\xBF\xBD", 3);
      used += 3;
    }
    at += n ? n : 1;
    boundaries[characters++] = used;
  }
  if (used < request_word_size && word.length < request_word_size) {
    std::memcpy(out, whole, used);
    out[used] = '\0';
    return;
  }
  // Too long to show whole: as many whole characters as leave room for "...".
  std::size_t keep = 0;
  for (std::size_t i = 0; i < characters && boundaries[i] <= request_word_size - 4; ++i) keep = boundaries[i];
  std::memcpy(out, whole, keep);
  std::memcpy(out + keep, "...", 4);
}

std::size_t trim_request_line(char* line) {
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
  return n;
}

}  // namespace quellix
