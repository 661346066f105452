#include "variant/utf8.h"

namespace megalo {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the sequence a lead byte starts and the range its second byte must fall in
// (the narrower ranges exclude overlong forms, surrogates and values above U+10FFFF).
struct Lead {
  int length;
  uint8_t low;
  uint8_t high;
};

Lead classify(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string decode_utf8_lossy(const uint8_t* bytes, size_t length) {
  std::string out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const Lead lead = classify(b);
    if (lead.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Walk as far as the sequence stays well-formed; a break ends one maximal subpart.
    size_t end = i + 1;
    bool complete = true;
    for (int k = 1; k < lead.length; ++k, ++end) {
      const uint8_t low = k == 1 ? lead.low : 0x80;
      const uint8_t high = k == 1 ? lead.high : 0xBF;
      if (end >= length || bytes[end] < low || bytes[end] > high) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(reinterpret_cast<const char*>(bytes + i), end - i);
    } else {
      out += kReplacement;
    }
    i = end;
  }
  return out;
}

void append_code_point(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool code_points(std::string_view text, std::vector<uint32_t>& out) {
  size_t at = 0;
  while (at < text.size()) {
    const auto b = static_cast<uint8_t>(text[at]);
    if (b < 0x80) {
      out.push_back(b);
      ++at;
      continue;
    }
    Lead lead = classify(b);
    if (b == 0xED) lead.high = 0xBF;  // surrogates are welcome here
    if (lead.length == 0 || at + static_cast<size_t>(lead.length) > text.size()) return false;
    const auto second = static_cast<uint8_t>(text[at + 1]);
    if (second < lead.low || second > lead.high) return false;
    uint32_t code = b & (0xFF >> (lead.length + 1));
    for (int i = 1; i < lead.length; ++i) {
      const auto next = static_cast<uint8_t>(text[at + static_cast<size_t>(i)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    out.push_back(code);
    at += static_cast<size_t>(lead.length);
  }
  return true;
}

}  // namespace megalo
