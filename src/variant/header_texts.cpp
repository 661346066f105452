/*
 * Converts the header's texts between the list of character codes the format stores and a JSON
 * string, in both directions over the same walk. each_text finds every object under header.stamps
 * and header.wide_texts that has a "text" member and hands it to a visitor, along with its kind
 * and a path such as "header.stamps[0].text"; the visitor may rewrite it in place.
 * header_texts_as_strings works on a dumped tree, and header_texts_as_codes works on a document
 * before encoding and stops at the first text it refuses.
 */
#include "variant/header_texts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "variant/utf8.h"

namespace quellix {

namespace {

// One kind of header text: the array it is listed under, the width of one stored code, and the
// most codes a text holds, with the 0 that ends a shorter text counted toward that limit.
struct text_kind {
  std::string_view list;  // under header
  uint32_t char_bits;
  size_t max_chars;
};
constexpr text_kind text_kinds[] = {{"stamps", 8, 16}, {"wide_texts", 16, 128}};

// A missing or wrongly typed header or list is skipped silently, as is an element that is not an
// object or has no "text". A visitor that returns false ends the whole walk, including the
// remaining kind.
template <class Visit>
void each_text(json_value& document, Visit&& visit) {
  json_value* header = document.member("header");
  if (header == nullptr || header->kind != json_value::value_kind::object) return;
  for (const text_kind& kind : text_kinds) {
    json_value* list = header->member(kind.list);
    if (list == nullptr || list->kind != json_value::value_kind::array) continue;
    for (size_t i = 0; i < list->items.size(); ++i) {
      json_value& element = list->items[i];
      json_value* text = element.kind == json_value::value_kind::object ? element.member("text") : nullptr;
      if (text == nullptr) continue;
      const std::string path = "header." + std::string(kind.list) + "[" + std::to_string(i) + "].text";
      if (!visit(kind, *text, path)) return;
    }
  }
}

// Always writes "U+" and four uppercase hex digits, e.g. 0xE9 gives "U+00E9".
std::string hex4(uint32_t code) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(code >> shift) & 0xF];
  return out;
}

}  // namespace

void header_texts_as_strings(json_value& tree) {
  each_text(tree, [](const text_kind& kind, json_value& text, const std::string&) {
    if (text.kind != json_value::value_kind::array) return true;
    std::vector<uint64_t> codes;
    for (const auto& item : text.items) codes.push_back(item.number);
    // As the format ends a text: a 0, or the most it holds. Anything else the data cut short.
    const bool ended = codes.size() == kind.max_chars || (!codes.empty() && codes.back() == 0);
    if (!ended) return true;
    // For a stamp, which holds 16 codes, [72, 105, 0] becomes "Hi"; [72, 105] without the 0 was
    // left as a list above because ended is false.
    if (!codes.empty() && codes.back() == 0) codes.pop_back();
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) {
      auto code = static_cast<uint32_t>(codes[i]);
      // Only 16-bit texts pair surrogates: 0xD83D followed by 0xDE00 combines to 0x1F600, and a
      // high surrogate not followed by a low one is appended alone.
      if (kind.char_bits == 16 && code >= 0xD800 && code < 0xDC00 && i + 1 < codes.size() &&
          codes[i + 1] >= 0xDC00 && codes[i + 1] < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(codes[++i]) - 0xDC00);
      }
      append_code_point(out, code);
    }
    // Resetting the whole value drops the old items before the value becomes a string.
    text = json_value{};
    text.kind = json_value::value_kind::string;
    text.text = std::move(out);
    return true;
  });
}

decode_status header_texts_as_codes(json_value& document) {
  std::string error;
  each_text(document, [&](const text_kind& kind, json_value& text, const std::string& path) {
    if (text.kind != json_value::value_kind::string) return true;  // codes as stored, or refused as a field
    std::vector<uint32_t> points;
    // A false return from code_points is refused as invalid UTF-8 and stops the walk.
    if (!code_points(text.text, points)) {
      error = path + ": not valid UTF-8";
      return false;
    }
    std::vector<uint64_t> codes;
    for (uint32_t point : points) {
      if (point == 0) {
        error = path + ": holds U+0000, which ends a text";
        return false;
      }
      if (kind.char_bits == 8 && point > 0xFF) {
        error = path + ": " + hex4(point) + " is not an 8-bit character (this text holds U+0001 to U+00FF)";
        return false;
      }
      // A 16-bit text stores a code point above U+FFFF as a pair, so U+1F600 becomes 0xD83D,
      // 0xDE00 and uses two of the 128 units; an 8-bit text never gets here with such a point.
      if (point >= 0x10000) {
        codes.push_back(0xD800 + ((point - 0x10000) >> 10));
        codes.push_back(0xDC00 + ((point - 0x10000) & 0x3FF));
      } else {
        codes.push_back(point);
      }
    }
    if (codes.size() > kind.max_chars) {
      error = path + ": " + std::to_string(codes.size()) + (kind.char_bits == 16 ? " UTF-16 units" : " characters") +
              "; the text holds at most " + std::to_string(kind.max_chars);
      return false;
    }
    // A text exactly max_chars long gets no terminating 0, while a shorter one does, so "Hi" in a
    // stamp becomes [72, 105, 0].
    if (codes.size() < kind.max_chars) codes.push_back(0);
    // used is carried over from the string so the reset below does not clear it.
    const bool used = text.used;
    text = json_value{};
    text.kind = json_value::value_kind::array;
    text.used = used;
    for (uint64_t code : codes) text.items.push_back(json_number(code));
    return true;
  });
  // Only one refusal is ever reported, because the visitor stops the walk as soon as it sets
  // error.
  if (!error.empty()) return decode_error::invalid(error);
  return {};
}

}  // namespace quellix
