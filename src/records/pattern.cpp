#include "records/pattern.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace quellix {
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

namespace {

// Where a pattern is looked for in the one pass: two fixed bytes that index a table, and up to
// two more that follow them compared as one word before the whole pattern is.
struct anchor {
  std::uint32_t word;  // the fixed bytes from `at`, little-endian
  std::uint32_t mask;  // which of the four bytes are fixed
  std::size_t at;      // the anchor's position in the pattern
  std::size_t index;   // of the pattern
};

std::uint16_t pair_at(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// How often each pair of bytes occurs in 64 slices of 4 KiB spread over the data.
std::vector<std::uint32_t> pair_counts(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> counts(65536, 0);
  constexpr std::size_t slices = 64, slice = 4096;
  const std::size_t step = size / slices > slice ? size / slices : slice;
  for (std::size_t from = 0; from + 1 < size; from += step) {
    const std::size_t to = from + slice < size ? from + slice : size;
    for (std::size_t i = from; i + 1 < to; ++i) ++counts[pair_at(data + i)];
  }
  return counts;
}

std::uint32_t read_word(const std::uint8_t* at, std::size_t available) {
  std::uint32_t word = 0;
  std::memcpy(&word, at, available < 4 ? available : 4);
  return word;
}

}  // namespace

std::vector<pattern_hits> find_patterns(const std::uint8_t* data, std::size_t size, const std::vector<const byte_pattern*>& patterns,
                                        std::size_t limit) {
  std::vector<pattern_hits> hits(patterns.size());
  if (limit == 0) return hits;
  // Each pattern's anchor: of its pairs of fixed bytes side by side, the one that a sample of the
  // data holds least often, so that few places of the code are compared further. A pattern with
  // no two fixed bytes side by side is searched on its own.
  const std::vector<std::uint32_t> seen = pair_counts(data, size);
  std::vector<anchor> anchors;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const byte_pattern& pattern = *patterns[p];
    std::size_t best = pattern.bytes.size();
    for (std::size_t j = 0; j + 1 < pattern.bytes.size(); ++j) {
      if (!pattern.fixed[j] || !pattern.fixed[j + 1]) continue;
      if (best == pattern.bytes.size() || seen[pair_at(pattern.bytes.data() + j)] < seen[pair_at(pattern.bytes.data() + best)]) best = j;
    }
    if (best == pattern.bytes.size()) {
      hits[p].count = find_pattern(data, size, pattern, limit, &hits[p].first);
      continue;
    }
    anchor a{0, 0, best, p};
    for (std::size_t i = 0; i < 4 && best + i < pattern.bytes.size() && pattern.fixed[best + i]; ++i) {
      a.word |= std::uint32_t{pattern.bytes[best + i]} << (8 * i);
      a.mask |= 0xFFu << (8 * i);
    }
    anchors.push_back(a);
  }
  if (anchors.empty() || size < 2) return hits;
  auto key_of = [](const anchor& a) { return static_cast<std::uint16_t>(a.word & 0xFFFF); };
  std::sort(anchors.begin(), anchors.end(), [&](const anchor& a, const anchor& b) { return key_of(a) < key_of(b); });
  // The anchors of each first two bytes, and a bit for each pair that has any: most bytes of the
  // code cost one bit test.
  std::vector<std::uint32_t> begin(65537, 0);
  std::vector<std::uint64_t> present(65536 / 64, 0);
  for (const anchor& a : anchors) {
    ++begin[key_of(a) + 1u];
    present[key_of(a) >> 6] |= std::uint64_t{1} << (key_of(a) & 63);
  }
  for (std::size_t k = 0; k < 65536; ++k) begin[k + 1] += begin[k];
  std::size_t unfinished = anchors.size();
  for (std::size_t i = 0; i + 1 < size && unfinished > 0; ++i) {
    const std::uint16_t key = pair_at(data + i);
    if (!((present[key >> 6] >> (key & 63)) & 1)) continue;
    const std::uint32_t word = read_word(data + i, size - i);
    for (std::uint32_t k = begin[key]; k < begin[key + 1u]; ++k) {
      const anchor& a = anchors[k];
      if ((word & a.mask) != a.word || i < a.at) continue;
      const std::size_t start = i - a.at;
      const byte_pattern& pattern = *patterns[a.index];
      if (start + pattern.bytes.size() > size || !pattern_matches_at(pattern, data + start)) continue;
      pattern_hits& h = hits[a.index];
      if (h.count == limit) continue;
      if (h.count++ == 0) h.first = start;
      if (h.count == limit) --unfinished;
    }
  }
  return hits;
}

}  // namespace quellix
