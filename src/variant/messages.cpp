/*
 * Formats numbers and decode errors as text for messages.
 */
#include "variant/messages.h"

#include "variant/result.h"

namespace quellix {

// Writes lowercase digits with no leading zeros: 255 gives "0xff" and 0 gives "0x0", and sixteen
// digits cover 64 bits.
std::string hex(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  char text[16];
  int n = 0;
  do {
    text[n++] = digits[value & 0xf];
    value >>= 4;
  } while (value != 0);
  std::string out = "0x";
  while (n > 0) out += text[--n];
  return out;
}

std::string describe(const decode_error& error) {
  // Any other kind is described as running out of data, using position and width.
  if (error.kind == decode_error::error_kind::invalid) return error.message;
  return "out of data at bit " + std::to_string(error.position) + ", " + std::to_string(error.width) +
         " bit(s) wanted";
}

}  // namespace quellix
