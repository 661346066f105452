#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellix {

// The variant's own uses of the one codec (base/utf.h), whose rules differ on purpose from the
// module's strict one: a string table is read as the game reads it, never refused for a byte, and
// a JSON text may hold an unpaired surrogate.

// Bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD (utf8_rule::lossy).
std::string decode_utf8_lossy(const uint8_t* bytes, size_t length);

// Texts in a variant's JSON may hold what UTF-16 allows and UTF-8 does not: an unpaired surrogate.
// Such a code point is kept in the three-byte form UTF-8 would give it (as WTF-8 does), and the
// JSON writer turns it into its \u escape.
void append_code_point(std::string& out, uint32_t code);
// The code points of such text (utf8_rule::surrogates); false when it is not well formed (a byte
// no sequence explains).
bool code_points(std::string_view text, std::vector<uint32_t>& out);

}  // namespace quellix
