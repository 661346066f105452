#include "content/requests.h"

#include <cstring>
#include <limits>

namespace {

struct cursor {
  const char* p;
  const char* end;
  bool done() const { return p == end; }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void skip_spaces(cursor& in) {
  while (!in.done() && is_space(*in.p)) ++in.p;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Optional sign, optional 0x, hexadecimal digits; wraps modulo 2^64 as the runtime does.
bool read_hex(cursor& in, std::uint64_t* out) {
  skip_spaces(in);
  bool negative = false;
  if (!in.done() && (*in.p == '+' || *in.p == '-')) negative = *in.p++ == '-';
  if (in.end - in.p >= 3 && in.p[0] == '0' && (in.p[1] == 'x' || in.p[1] == 'X') && hex_digit(in.p[2]) >= 0) in.p += 2;
  if (in.done() || hex_digit(*in.p) < 0) return false;
  std::uint64_t value = 0;
  for (; !in.done() && hex_digit(*in.p) >= 0; ++in.p) value = value * 16 + static_cast<std::uint64_t>(hex_digit(*in.p));
  *out = negative ? 0 - value : value;
  return true;
}

// Optional sign and decimal digits. A value beyond 32 bits is held at the nearest limit, so a
// huge target reads as out of range instead of wrapping into a valid index.
bool read_int(cursor& in, std::int32_t* out) {
  skip_spaces(in);
  bool negative = false;
  if (!in.done() && (*in.p == '+' || *in.p == '-')) negative = *in.p++ == '-';
  if (in.done() || *in.p < '0' || *in.p > '9') return false;
  std::int64_t value = 0;
  for (; !in.done() && *in.p >= '0' && *in.p <= '9'; ++in.p) {
    if (value <= std::numeric_limits<std::int32_t>::max()) value = value * 10 + (*in.p - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
  *out = static_cast<std::int32_t>(value);
  return true;
}

// Up to seven characters that are not white space; the rest of a longer word is left for the
// next field.
bool read_word(cursor& in, char (&out)[map_code_size], std::size_t* length) {
  skip_spaces(in);
  std::size_t n = 0;
  while (!in.done() && !is_space(*in.p) && n < map_code_size - 1) out[n++] = *in.p++;
  out[n] = '\0';
  if (length) *length = n;
  return n > 0;
}

}  // namespace

int parse_scenario_request(const char* text, std::size_t length, scenario_request* out) {
  cursor in{text, text + length};
  if (!read_hex(in, &out->table)) return 0;
  if (!read_hex(in, &out->list)) return 1;
  if (!read_word(in, out->new_code, &out->new_code_length)) return 2;
  if (!read_word(in, out->source_code, nullptr)) return 3;
  return 4;
}

int parse_place_request(const char* text, std::size_t length, place_request* out) {
  cursor in{text, text + length};
  if (!read_hex(in, &out->list)) return 0;
  if (!read_word(in, out->code, nullptr)) return 1;
  if (!read_int(in, &out->target)) return 2;
  return 3;
}

bool is_map_code(const char* text, std::size_t length) {
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::size_t trim_request_line(char* line) {
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
  return n;
}
