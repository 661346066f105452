#include "records/pattern.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The longest run of fixed bytes: searched for first, since it is what rules out most places.
void longest_fixed_run(const byte_pattern& pattern, std::size_t* start, std::size_t* length) {
  *start = 0;
  *length = 0;
  std::size_t i = 0;
  while (i < pattern.bytes.size()) {
    if (!pattern.fixed[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < pattern.bytes.size() && pattern.fixed[j]) ++j;
    if (j - i > *length) {
      *start = i;
      *length = j - i;
    }
    i = j;
  }
}

}  // namespace

bool parse_pattern(std::string_view text, byte_pattern* out, std::string* reason) {
  out->bytes.clear();
  out->fixed.clear();
  std::size_t i = 0;
  bool any_fixed = false;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || (i + 2 < text.size() && text[i + 2] != ' ' && text[i + 2] != '\t')) {
      *reason = "a byte of the signature is not two hex digits or ??";
      return false;
    }
    if (out->bytes.size() == pattern_max_bytes) {
      *reason = "the signature is longer than " + std::to_string(pattern_max_bytes) + " bytes";
      return false;
    }
    if (text[i] == '?' && text[i + 1] == '?') {
      out->bytes.push_back(0);
      out->fixed.push_back(false);
    } else {
      int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
      if (high < 0 || low < 0) {
        *reason = "a byte of the signature is not two hex digits or ??";
        return false;
      }
      out->bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
      out->fixed.push_back(true);
      any_fixed = true;
    }
    i += 2;
  }
  if (out->bytes.empty()) {
    *reason = "the signature has no bytes";
    return false;
  }
  if (!any_fixed) {
    *reason = "the signature is all ??";
    return false;
  }
  return true;
}

std::string pattern_text(const byte_pattern& pattern) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
    if (i) text += ' ';
    if (pattern.fixed[i]) {
      text += digits[pattern.bytes[i] >> 4];
      text += digits[pattern.bytes[i] & 15];
    } else {
      text += "??";
    }
  }
  return text;
}

bool pattern_matches_at(const byte_pattern& pattern, const std::uint8_t* data) {
  for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
    if (pattern.fixed[i] && data[i] != pattern.bytes[i]) return false;
  }
  return true;
}

std::size_t find_pattern(const std::uint8_t* data, std::size_t size, const byte_pattern& pattern, std::size_t limit,
                         std::size_t* first) {
  const std::size_t length = pattern.bytes.size();
  if (length == 0 || size < length || limit == 0) return 0;
  std::size_t run_start = 0, run_length = 0;
  longest_fixed_run(pattern, &run_start, &run_length);
  const auto* run = pattern.bytes.data() + run_start;
  const std::boyer_moore_horspool_searcher searcher(run, run + run_length);
  // The run can sit only where the whole pattern fits around it.
  const std::uint8_t* from = data + run_start;
  const std::uint8_t* const last = data + (size - length) + run_start + run_length;
  std::size_t found = 0;
  while (from < last) {
    const std::uint8_t* hit = std::search(from, last, searcher);
    if (hit == last) break;
    const std::uint8_t* candidate = hit - run_start;
    if (pattern_matches_at(pattern, candidate)) {
      if (found == 0 && first) *first = static_cast<std::size_t>(candidate - data);
      if (++found == limit) break;
    }
    from = hit + 1;
  }
  return found;
}
