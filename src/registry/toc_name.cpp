#include "registry/toc_name.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "registry/ascii_case.h"

namespace quellix {
namespace {

constexpr std::size_t max_text = toc_text_chars - 1;

// A game's containers hold hundreds of thousands of names, nearly all of 8-bit characters,
// so these are tested a 64-bit word at a time (little-endian, as every target of the module
// is). A word may begin up to 8 bytes before a name's first character, never after its last.

std::uint64_t word_at(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Marks each zero byte of `word` with its high bit. A byte can be marked wrongly only above a
// true zero, so the lowest mark is always the first zero, and no mark means no zero.
std::uint64_t zero_bytes(std::uint64_t word) { return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u; }

// Characters before the first zero among the first `n`.
std::size_t narrow_length(const unsigned char* chars, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    if (std::uint64_t zeros = zero_bytes(word_at(chars + i))) return i + std::size_t(std::countr_zero(zeros)) / 8;
  }
  if (i == n) return n;
  // The last few characters are the top bytes of the word that ends with them; shifted down,
  // they are followed by zeros, which end the search at `n` at the latest.
  std::uint64_t last = word_at(chars + n - 8) >> (64 - 8 * (n - i));
  return i + std::size_t(std::countr_zero(zero_bytes(last))) / 8;
}

// Whether any of the first `n` characters may be zero: false only when none is. Up to 24
// characters, the most a game's names take, three words cover them without a loop whose
// length varies from name to name.
bool may_hold_zero(const unsigned char* chars, std::size_t n) {
  if (n < 8) return n > 0 && (zero_bytes(word_at(chars + n - 8)) >> (64 - 8 * n)) != 0;
  std::uint64_t zeros = zero_bytes(word_at(chars)) | zero_bytes(word_at(chars + n - 8));
  if (n <= 24) return (zeros | zero_bytes(word_at(chars + (n < 16 ? 0 : 8)))) != 0;
  for (std::size_t i = 8; i + 8 < n; i += 8) zeros |= zero_bytes(word_at(chars + i));
  return zeros != 0;
}

std::size_t wide_length(const unsigned char* chars, std::size_t n) {
  std::size_t i = 0;
  while (i < n && (chars[2 * i] | chars[2 * i + 1]) != 0) ++i;
  return i;
}

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The suffix, prepared once for the names of an index.
struct name_suffix {
  std::u16string_view text;
  bool by_word;          // at most 8 characters, all below 128 and none zero: tested with one word
  std::uint64_t folded;  // the suffix in the top bytes of a word, letters in lower case
  std::uint64_t fold;    // 0x20 in the bytes whose suffix character is a letter
  std::uint64_t keep;    // 0xFF in the bytes the suffix covers
};

name_suffix prepare(std::u16string_view suffix) {
  name_suffix s{suffix, suffix.size() <= 8, 0, 0, 0};
  for (std::size_t i = 0; i < suffix.size() && s.by_word; ++i) {
    char16_t c = suffix[i];
    // A zero in the suffix would make the test below take a length's zero bytes for text.
    s.by_word = c < 128 && c != 0;
    int shift = int(8 * (8 - suffix.size() + i));
    s.folded |= std::uint64_t(ascii_lower(c) & 0xFF) << shift;
    // Setting 0x20 turns a letter's upper case into its lower case and nothing else into it.
    if (is_ascii_letter(c)) s.fold |= std::uint64_t(0x20) << shift;
    s.keep |= std::uint64_t(0xFF) << shift;
  }
  return s;
}

bool narrow_ends_with_by_character(const unsigned char* chars, std::size_t length, std::u16string_view suffix) {
  const unsigned char* tail = chars + (length - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(tail[i]) != ascii_lower(suffix[i])) return false;
  }
  return true;
}

inline bool narrow_ends_with(const unsigned char* chars, std::size_t length, const name_suffix& suffix) {
  if (length < suffix.text.size()) return false;
  if (suffix.by_word) return ((word_at(chars + length - 8) | suffix.fold) & suffix.keep) == suffix.folded;
  return narrow_ends_with_by_character(chars, length, suffix.text);
}

bool wide_ends_with(const unsigned char* chars, std::size_t length, std::u16string_view suffix) {
  if (length < suffix.size()) return false;
  const unsigned char* tail = chars + 2 * (length - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(char16_t(tail[2 * i] | tail[2 * i + 1] << 8)) != ascii_lower(suffix[i])) return false;
  }
  return true;
}

toc_name narrow_name(const unsigned char* data, const unsigned char* chars, std::size_t count,
                     const name_suffix& suffix) {
  std::size_t kept = count < max_text ? count : max_text;
  // Most names count their terminating zero: the text ends before it, unless an earlier zero
  // ends it first.
  std::size_t length = kept - (kept > 0 && chars[kept - 1] == 0);
  if (may_hold_zero(chars, length)) length = narrow_length(chars, length);
  return {std::uint32_t(chars - data), std::uint16_t(length), false, narrow_ends_with(chars, length, suffix)};
}

toc_name wide_name(const unsigned char* data, const unsigned char* chars, std::size_t units,
                   std::u16string_view suffix) {
  std::size_t length = wide_length(chars, units < max_text ? units : max_text);
  return {std::uint32_t(chars - data), std::uint16_t(length), true, wide_ends_with(chars, length, suffix)};
}

std::uint32_t u32_at(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Zero bytes among the first `n` at `p`, 64 at a time where the target has SSE2 (every x86-64):
// four independent counts, so that no step waits for the one before it.
std::size_t zero_bytes_in(const unsigned char* p, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  auto zeros_at = [&](std::size_t at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), zero);
  };
  while (n - i >= 64) {
    // Up to 255 rounds counted in the byte lanes (each lane counts down from 0), then summed.
    std::size_t rounds = std::min<std::size_t>((n - i) / 64, 255);
    __m128i a = zero, b = zero, c = zero, d = zero;
    for (std::size_t r = 0; r < rounds; ++r, i += 64) {
      a = _mm_add_epi8(a, zeros_at(i));
      b = _mm_add_epi8(b, zeros_at(i + 16));
      c = _mm_add_epi8(c, zeros_at(i + 32));
      d = _mm_add_epi8(d, zeros_at(i + 48));
    }
    __m128i sums = _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(_mm_sub_epi8(zero, a), zero),
                                               _mm_sad_epu8(_mm_sub_epi8(zero, b), zero)),
                                 _mm_add_epi64(_mm_sad_epu8(_mm_sub_epi8(zero, c), zero),
                                               _mm_sad_epu8(_mm_sub_epi8(zero, d), zero)));
    count += std::size_t(_mm_cvtsi128_si64(sums)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < n; ++i) count += p[i] == 0;
  return count;
}

// The names of a game's index: 1 to 255 8-bit characters each, most ending in the zero that
// terminates them. Stepping from one length to the next costs what it must; what the plain
// reading spends besides, searching every name for a zero inside it, is done once for all of
// them: each length holds three zero bytes and each name at most its terminating one, so any
// other zero lies inside a name and ends its text early, and those names are read again one by
// one. False, with the cursor unmoved, for names of another kind (empty, wide, 256 characters
// and more) or strings leaving the bytes: the plain reading then decides.
bool read_short_names(toc_cursor& c, std::uint32_t count, const name_suffix& suffix, toc_name* out, bool& any_suffix) {
  // The suffix is tested on the word that ends a name, shifted past a terminating zero: it must
  // fit seven bytes.
  if (!suffix.by_word || suffix.text.size() > 7) return false;
  const unsigned char* const data = c.data;
  const unsigned char* const begin = data + c.pos;
  const unsigned char* const end = data + c.size;
  const unsigned char* p = begin;
  // Held apart from the records written below, which the compiler cannot tell from them.
  const std::uint64_t fold = suffix.fold, keep = suffix.keep, folded = suffix.folded;
  std::size_t terminated = 0;
  bool any = false;
  toc_name* name = out;
  toc_name* const last = out + count;
  // One name: false when it is of another kind or leaves the bytes. `whole` says it cannot
  // leave them, as no name of this kind can from where the bytes still hold the longest.
  auto read_one = [&](auto whole) {
    if (!whole && end - p < 4) return false;
    std::uint32_t length = u32_at(p);
    if (length - 1 > 254) return false;  // empty, wide, or 256 characters and more
    const unsigned char* chars = p + 4;
    if (!whole && length > std::size_t(end - chars)) return false;
    // One load gives the name's last character and the word its text ends with: the word that
    // ends the name, moved up past the zero that terminates it.
    std::uint64_t last_word = word_at(chars + length - 8);
    std::size_t ends_in_zero = (last_word >> 56) == 0;
    terminated += ends_in_zero;
    std::size_t text = length - ends_in_zero;
    std::uint64_t text_end = last_word << (8 * ends_in_zero);
    // A text shorter than the suffix fails this too: the word then takes in the zero bytes of
    // the length before it, where the suffix holds none.
    bool has_suffix = ((text_end | fold) & keep) == folded;
    // The record written whole, as one word.
    std::uint64_t record = std::uint64_t(chars - data) | std::uint64_t(text) << 32 | std::uint64_t(has_suffix) << 56;
    std::memcpy(static_cast<void*>(name++), &record, sizeof record);
    any |= has_suffix;
    p = chars + length;
    return true;
  };
  constexpr std::size_t longest = 4 + 255;
  if (end - begin >= std::ptrdiff_t(longest)) {
    const unsigned char* const roomy = end - longest;
    while (name != last && p <= roomy) {
      if (!read_one(std::true_type{})) return false;
    }
  }
  while (name != last) {
    if (!read_one(std::false_type{})) return false;
  }
  if (zero_bytes_in(begin, std::size_t(p - begin)) != 3 * std::size_t(count) + terminated) {
    // Some text ends before its name does.
    any = false;
    for (toc_name* again = out; again != last; ++again) {
      const unsigned char* chars = c.data + again->at;
      *again = narrow_name(c.data, chars, chars[-4], suffix);
      any |= again->has_suffix;
    }
  }
  c.pos = std::size_t(p - c.data);
  any_suffix = any;
  return true;
}

}  // namespace

bool read_toc_names(toc_cursor& c, std::uint32_t count, std::u16string_view suffix_text, toc_name* out,
                    bool& any_suffix) {
  if (c.failed) return false;
  if (read_short_names(c, count, prepare(suffix_text), out, any_suffix)) return true;
  return read_toc_names_one_by_one(c, count, suffix_text, out, any_suffix);
}

bool read_toc_names_one_by_one(toc_cursor& c, std::uint32_t count, std::u16string_view suffix_text, toc_name* out,
                    bool& any_suffix) {
  if (c.failed) return false;
  const name_suffix suffix = prepare(suffix_text);
  const unsigned char* const end = c.data + c.size;
  const unsigned char* p = c.data + c.pos;
  bool any = false;
  for (toc_name *name = out, *last = out + count; name != last; ++name) {
    if (end - p < 4) {
      c.failed = true;
      return false;
    }
    std::int32_t length = std::int32_t(u32_at(p));
    p += 4;
    std::size_t available = std::size_t(end - p);
    if (length >= 0) {
      if (std::size_t(length) > available) {
        c.failed = true;
        return false;
      }
      *name = narrow_name(c.data, p, std::size_t(length), suffix);
      p += length;
    } else {
      std::uint64_t units = std::uint64_t(-std::int64_t(length));  // -2147483648 stays exact
      if (units * 2 > available) {
        c.failed = true;
        return false;
      }
      *name = wide_name(c.data, p, std::size_t(units), suffix_text);
      p += units * 2;
    }
    any |= name->has_suffix;
  }
  c.pos = std::size_t(p - c.data);
  any_suffix = any;
  return true;
}

}  // namespace quellix
