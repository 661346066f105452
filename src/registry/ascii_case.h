#pragma once
// Case folding as the C locale's wide-character comparison does it: only the ASCII letters
// A-Z/a-z are folded; every other character (accented letters included) compares as itself.

namespace quellix {

constexpr char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

}  // namespace quellix
