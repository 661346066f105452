/*
 * Reduces a path to the whole form Windows would open and says why a path is refused. reduce_path
 * checks the text for emptiness and zero characters, then sends it by its prefix to
 * reduce_verbatim ("\\?\"), reduce_device_space ("\\.\" and slashed forms) or reduce_plain. Each
 * of these cuts the path into a root and names through whole_path_parts, share_root and add_names,
 * joins them again, and checks the last name against the reserved device names. reduce_verbatim
 * runs the plain reduction on its own unwrapped text to learn whether the form without the prefix
 * reaches the same file. fold_name_case maps UTF-16 units through the upper_runs table, and
 * same_path and folded_path compare or key paths with it.
 */
#include "base/path_rule.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/text.h"

namespace quellix {
namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }
bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool starts_with_drive_root(std::u16string_view path) {
  return path.size() >= 3 && is_letter(path[0]) && path[1] == u':' && is_separator(path[2]);
}

// Compares text, with only a to z raised, against a pattern already in upper case, so "unc"
// matches "UNC". Other units must be equal as they stand, and differing sizes never match.
bool equal_ascii_upper(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i] >= u'a' && text[i] <= u'z' ? char16_t(text[i] - 32) : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// A path cut into its root ("C:\" or "\\server\share\") and its names.
struct path_parts {
  // Always ends in a backslash ("C:\" or "\\server\share\"), so joined only has to put separators
  // between names.
  std::u16string root;
  std::vector<std::u16string> names;
  // The last name was "." or "..", or the text ended in a separator: nothing is trimmed.
  bool keep_last = false;
};

// Adds the names of `text` to `parts`: empty names and "." go, ".." takes the name before it
// (never the root), a name's one trailing period goes, and the last name (unless a separator
// ends the text) loses all its trailing dots and spaces.
void add_names(std::u16string_view text, path_parts& parts) {
  // Worked trace for "x\y.\..\z. ": "x" is added; "y." loses its one period and becomes "y"; ".."
  // removes "y"; "z. " is kept because it ends in a space. As the last name it is then trimmed to
  // "z", so the names are x and z.
  std::size_t at = 0;
  bool last_relative = false;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::u16string_view name = text.substr(at, end - at);
    last_relative = false;
    if (name == u".") {
      last_relative = true;
    } else if (name == u"..") {
      // With no names left, ".." does nothing, so the root cannot be climbed past: "C:\..\a" gives
      // "C:\a".
      if (!parts.names.empty()) parts.names.pop_back();
      last_relative = true;
    } else if (!name.empty()) {
      // A name that ends in one period loses it, wherever it stands ("a." is "a"); one that ends
      // in more ("a..", "...") keeps them unless it is the last.
      if (name.size() >= 2 && name.back() == u'.' && name[name.size() - 2] != u'.') name.remove_suffix(1);
      parts.names.emplace_back(name);
    }
    // Skips the separator. Doubled separators therefore yield empty names, which are dropped, and
    // when end reaches the size the loop stops.
    at = end + 1;
  }
  const bool ends_in_separator = !text.empty() && is_separator(text.back());
  parts.keep_last = last_relative || ends_in_separator;
  if (!parts.keep_last && !parts.names.empty()) {
    std::u16string& last = parts.names.back();
    while (!last.empty() && (last.back() == u'.' || last.back() == u' ')) last.pop_back();
    // A last name made only of dots and spaces disappears entirely: for "C:\a\...", "..." keeps
    // its periods in the loop but is trimmed to nothing here, leaving "C:\a".
    if (last.empty()) parts.names.pop_back();
  }
}

// No trailing backslash is written, so "C:\a\" joins as "C:\a", and a path with no names is just
// its root, "C:\".
std::u16string joined(const path_parts& parts) {
  std::u16string full = parts.root;
  for (std::size_t i = 0; i < parts.names.size(); ++i) {
    if (i) full += u'\\';
    full += parts.names[i];
  }
  return full;
}

// The root of a share path, "\\server\share\", from the text after its two leading separators;
// `rest` gets what follows the share's name.
bool share_root(std::u16string_view after, std::u16string& root, std::u16string_view& rest) {
  // Worked trace for "srv\sh\x\y": server_end is 3, the share is "sh", root becomes "\\srv\sh\"
  // and rest becomes "x\y". "srv" alone fails because no separator follows the server, and "srv\"
  // fails because the share name is empty. The std::min keeps rest empty when the share name ends
  // the text.
  std::size_t server_end = 0;
  while (server_end < after.size() && !is_separator(after[server_end])) ++server_end;
  if (server_end == 0 || server_end >= after.size()) return false;
  std::size_t share_start = server_end + 1;
  std::size_t share_end = share_start;
  while (share_end < after.size() && !is_separator(after[share_end])) ++share_end;
  if (share_end == share_start) return false;
  root = u"\\\\";
  root += after.substr(0, server_end);
  root += u'\\';
  root += after.substr(share_start, share_end - share_start);
  root += u'\\';
  rest = after.substr(std::min(share_end + 1, after.size()));
  return true;
}

// The parts of a whole path ("C:\..." or "\\server\share\..."); false for anything else.
bool whole_path_parts(std::u16string_view path, path_parts& parts) {
  // A separator must follow the colon: "C:a" is not whole and goes to the drive-relative case. The
  // letter keeps its written case, and a slash after the colon becomes a backslash.
  if (starts_with_drive_root(path)) {
    parts.root = std::u16string(path.substr(0, 2)) + u'\\';
    add_names(path.substr(3), parts);
    return true;
  }
  std::u16string_view rest;
  if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) && share_root(path.substr(2), parts.root, rest)) {
    add_names(rest, parts);
    return true;
  }
  return false;
}

// Only the last name is checked. device keeps the reserved part as written, so "C:\x\com1.txt" is
// refused with device "com1".
void check_device_name(reduced_path& out) {
  std::u16string_view name = last_name(out.full);
  if (std::size_t length = reserved_device_name(name)) {
    out.refusal = path_refusal::device_name;
    out.device = std::u16string(name.substr(0, length));
  }
}

// The whole form of a path that is not prefixed, against the current folder.
reduced_path reduce_plain(std::u16string_view path, std::u16string_view current_folder) {
  reduced_path out;
  path_parts parts;
  if (whole_path_parts(path, parts)) {
    out.full = joined(parts);
    check_device_name(out);
    return out;
  }
  // Everything else builds on the current folder, itself reduced.
  path_parts base;
  // With no usable current folder, full keeps the path exactly as given, so the refusal message
  // can quote it.
  if (current_folder.empty() || !whole_path_parts(current_folder, base)) {
    out.refusal = path_refusal::relative;
    out.full = std::u16string(path);
    return out;
  }
  // path is never empty here: reduce_path refuses an empty path, and reduce_verbatim always passes
  // a drive or share path. A rooted "\a" against "D:\x\y" gives "D:\a", and against a share folder
  // it keeps that share's root.
  if (is_separator(path[0])) {
    // Rooted: the current folder's drive or share.
    base.names.clear();
    add_names(path.substr(1), base);
  } else if (path.size() >= 2 && is_letter(path[0]) && path[1] == u':') {
    // Drive-relative: the current folder when it is on that drive, else the drive's root.
    if (!(base.root.size() == 3 && fold_name_case(base.root[0]) == fold_name_case(path[0]))) {
      // A root of size 3 is a drive root, since a share root is longer. Letters are compared
      // folded, so "d:b" against "D:\x" gives "D:\x\b", while "e:b" gives "e:\b".
      base.root = std::u16string(path.substr(0, 2)) + u'\\';
      base.names.clear();
    }
    add_names(path.substr(2), base);
  } else {
    // A plain relative path builds on the current folder's names: "..\b" against "C:\x\y" gives
    // "C:\x\b".
    add_names(path, base);
  }
  out.full = joined(base);
  check_device_name(out);
  return out;
}

// What follows "\\.\": a drive or "UNC\server\share" is reduced like any whole path; any other
// name is a device.
reduced_path reduce_device_space(std::u16string_view rest) {
  reduced_path out;
  // Accepts "C:" alone or a drive followed by either separator. The std::min keeps substr in range
  // when the rest is exactly "C:".
  if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == u':' && (rest.size() == 2 || is_separator(rest[2]))) {
    path_parts parts;
    parts.root = std::u16string(rest.substr(0, 2)) + u'\\';
    add_names(rest.substr(std::min<std::size_t>(3, rest.size())), parts);
    out.full = joined(parts);
    check_device_name(out);
    return out;
  }
  // The size test of more than 4 ensures something follows "UNC" and its separator. Unlike the
  // verbatim form, either separator is accepted here.
  if (rest.size() > 4 && equal_ascii_upper(rest.substr(0, 3), u"UNC") && is_separator(rest[3])) {
    path_parts parts;
    std::u16string_view after;
    if (share_root(rest.substr(4), parts.root, after)) {
      add_names(after, parts);
      out.full = joined(parts);
      check_device_name(out);
      return out;
    }
  }
  // Every other device-space path is refused, and full is rebuilt with "\\.\" even when the text
  // came in as "//?/" or another slashed form.
  out.refusal = path_refusal::device_space;
  out.full = u"\\\\.\\" + std::u16string(rest);
  return out;
}

// What follows "\\?\", as it is written: only the plain form's own reduction tells whether the
// engine, which opens paths without the prefix, would reach the same file.
reduced_path reduce_verbatim(std::u16string_view rest) {
  reduced_path out;
  std::u16string whole;
  // Only a backslash may follow "UNC" here, since a verbatim path is taken as written.
  if (rest.size() > 4 && equal_ascii_upper(rest.substr(0, 3), u"UNC") && rest[3] == u'\\') {
    whole = u"\\\\" + std::u16string(rest.substr(4));
  } else if (starts_with_drive_root(rest)) {
    whole = std::u16string(rest);
  } else {
    out.refusal = path_refusal::device_space;
    out.full = u"\\\\?\\" + std::u16string(rest);
    return out;
  }
  // A trailing backslash past the root is no part of the file's name.
  const std::size_t root_length = whole[0] == u'\\' ? 2 : 3;
  if (whole.size() > root_length && whole.back() == u'\\') whole.pop_back();
  // The empty current folder cannot be used, but whole is always a drive or share path and so
  // never needs one. Any change the plain reduction makes means the engine would open another
  // file: "\\?\C:\a." reduces to "C:\a" and "\\?\C:/a" to "C:\a", so both are verbatim_only, while
  // "\\?\C:\a\b" passes unchanged.
  reduced_path plain = reduce_plain(whole, u"");
  out.full = whole;
  if (plain.refusal == path_refusal::device_name) {
    out.refusal = plain.refusal;
    out.device = plain.device;
  } else if (plain.refusal != path_refusal::none || plain.full != whole) {
    out.refusal = path_refusal::verbatim_only;
  }
  return out;
}

// The simple upper-case mapping of the units that have one: runs of units (every unit, or every
// second one) that move by the same distance.
struct case_run {
  char16_t first;
  char16_t last;
  std::uint8_t stride;
  std::int32_t distance;
};

// Must stay sorted by first, with runs that do not overlap, for the binary search in
// fold_name_case. As an example of a stride-2 run, {0x0101, 0x012F, 2, -1} maps 0x0103 to 0x0102
// and leaves 0x0102 unchanged, because it is off the stride.
constexpr case_run upper_runs[] = {
    {0x0061, 0x007A, 1, -32},
    {0x00B5, 0x00B5, 1, 743},
    {0x00E0, 0x00F6, 1, -32},
    {0x00F8, 0x00FE, 1, -32},
    {0x00FF, 0x00FF, 1, 121},
    {0x0101, 0x012F, 2, -1},
    {0x0131, 0x0131, 1, -232},
    {0x0133, 0x0137, 2, -1},
    {0x013A, 0x0148, 2, -1},
    {0x014B, 0x0177, 2, -1},
    {0x017A, 0x017E, 2, -1},
    {0x017F, 0x017F, 1, -300},
    {0x0180, 0x0180, 1, 195},
    {0x0183, 0x0185, 2, -1},
    {0x0188, 0x0188, 1, -1},
    {0x018C, 0x018C, 1, -1},
    {0x0192, 0x0192, 1, -1},
    {0x0195, 0x0195, 1, 97},
    {0x0199, 0x0199, 1, -1},
    {0x019A, 0x019A, 1, 163},
    {0x019E, 0x019E, 1, 130},
    {0x01A1, 0x01A5, 2, -1},
    {0x01A8, 0x01A8, 1, -1},
    {0x01AD, 0x01AD, 1, -1},
    {0x01B0, 0x01B0, 1, -1},
    {0x01B4, 0x01B6, 2, -1},
    {0x01B9, 0x01B9, 1, -1},
    {0x01BD, 0x01BD, 1, -1},
    {0x01BF, 0x01BF, 1, 56},
    {0x01C5, 0x01C5, 1, -1},
    {0x01C6, 0x01C6, 1, -2},
    {0x01C8, 0x01C8, 1, -1},
    {0x01C9, 0x01C9, 1, -2},
    {0x01CB, 0x01CB, 1, -1},
    {0x01CC, 0x01CC, 1, -2},
    {0x01CE, 0x01DC, 2, -1},
    {0x01DD, 0x01DD, 1, -79},
    {0x01DF, 0x01EF, 2, -1},
    {0x01F2, 0x01F2, 1, -1},
    {0x01F3, 0x01F3, 1, -2},
    {0x01F5, 0x01F5, 1, -1},
    {0x01F9, 0x021F, 2, -1},
    {0x0223, 0x0233, 2, -1},
    {0x023C, 0x023C, 1, -1},
    {0x023F, 0x0240, 1, 10815},
    {0x0242, 0x0242, 1, -1},
    {0x0247, 0x024F, 2, -1},
    {0x0250, 0x0250, 1, 10783},
    {0x0251, 0x0251, 1, 10780},
    {0x0252, 0x0252, 1, 10782},
    {0x0253, 0x0253, 1, -210},
    {0x0254, 0x0254, 1, -206},
    {0x0256, 0x0257, 1, -205},
    {0x0259, 0x0259, 1, -202},
    {0x025B, 0x025B, 1, -203},
    {0x025C, 0x025C, 1, 42319},
    {0x0260, 0x0260, 1, -205},
    {0x0261, 0x0261, 1, 42315},
    {0x0263, 0x0263, 1, -207},
    {0x0265, 0x0265, 1, 42280},
    {0x0266, 0x0266, 1, 42308},
    {0x0268, 0x0268, 1, -209},
    {0x0269, 0x0269, 1, -211},
    {0x026A, 0x026A, 1, 42308},
    {0x026B, 0x026B, 1, 10743},
    {0x026C, 0x026C, 1, 42305},
    {0x026F, 0x026F, 1, -211},
    {0x0271, 0x0271, 1, 10749},
    {0x0272, 0x0272, 1, -213},
    {0x0275, 0x0275, 1, -214},
    {0x027D, 0x027D, 1, 10727},
    {0x0280, 0x0280, 1, -218},
    {0x0282, 0x0282, 1, 42307},
    {0x0283, 0x0283, 1, -218},
    {0x0287, 0x0287, 1, 42282},
    {0x0288, 0x0288, 1, -218},
    {0x0289, 0x0289, 1, -69},
    {0x028A, 0x028B, 1, -217},
    {0x028C, 0x028C, 1, -71},
    {0x0292, 0x0292, 1, -219},
    {0x029D, 0x029D, 1, 42261},
    {0x029E, 0x029E, 1, 42258},
    {0x0345, 0x0345, 1, 84},
    {0x0371, 0x0373, 2, -1},
    {0x0377, 0x0377, 1, -1},
    {0x037B, 0x037D, 1, 130},
    {0x03AC, 0x03AC, 1, -38},
    {0x03AD, 0x03AF, 1, -37},
    {0x03B1, 0x03C1, 1, -32},
    {0x03C2, 0x03C2, 1, -31},
    {0x03C3, 0x03CB, 1, -32},
    {0x03CC, 0x03CC, 1, -64},
    {0x03CD, 0x03CE, 1, -63},
    {0x03D0, 0x03D0, 1, -62},
    {0x03D1, 0x03D1, 1, -57},
    {0x03D5, 0x03D5, 1, -47},
    {0x03D6, 0x03D6, 1, -54},
    {0x03D7, 0x03D7, 1, -8},
    {0x03D9, 0x03EF, 2, -1},
    {0x03F0, 0x03F0, 1, -86},
    {0x03F1, 0x03F1, 1, -80},
    {0x03F2, 0x03F2, 1, 7},
    {0x03F3, 0x03F3, 1, -116},
    {0x03F5, 0x03F5, 1, -96},
    {0x03F8, 0x03F8, 1, -1},
    {0x03FB, 0x03FB, 1, -1},
    {0x0430, 0x044F, 1, -32},
    {0x0450, 0x045F, 1, -80},
    {0x0461, 0x0481, 2, -1},
    {0x048B, 0x04BF, 2, -1},
    {0x04C2, 0x04CE, 2, -1},
    {0x04CF, 0x04CF, 1, -15},
    {0x04D1, 0x052F, 2, -1},
    {0x0561, 0x0586, 1, -48},
    {0x10D0, 0x10FA, 1, 3008},
    {0x10FD, 0x10FF, 1, 3008},
    {0x13F8, 0x13FD, 1, -8},
    {0x1C80, 0x1C80, 1, -6254},
    {0x1C81, 0x1C81, 1, -6253},
    {0x1C82, 0x1C82, 1, -6244},
    {0x1C83, 0x1C84, 1, -6242},
    {0x1C85, 0x1C85, 1, -6243},
    {0x1C86, 0x1C86, 1, -6236},
    {0x1C87, 0x1C87, 1, -6181},
    {0x1C88, 0x1C88, 1, 35266},
    {0x1D79, 0x1D79, 1, 35332},
    {0x1D7D, 0x1D7D, 1, 3814},
    {0x1D8E, 0x1D8E, 1, 35384},
    {0x1E01, 0x1E95, 2, -1},
    {0x1E9B, 0x1E9B, 1, -59},
    {0x1EA1, 0x1EFF, 2, -1},
    {0x1F00, 0x1F07, 1, 8},
    {0x1F10, 0x1F15, 1, 8},
    {0x1F20, 0x1F27, 1, 8},
    {0x1F30, 0x1F37, 1, 8},
    {0x1F40, 0x1F45, 1, 8},
    {0x1F51, 0x1F57, 2, 8},
    {0x1F60, 0x1F67, 1, 8},
    {0x1F70, 0x1F71, 1, 74},
    {0x1F72, 0x1F75, 1, 86},
    {0x1F76, 0x1F77, 1, 100},
    {0x1F78, 0x1F79, 1, 128},
    {0x1F7A, 0x1F7B, 1, 112},
    {0x1F7C, 0x1F7D, 1, 126},
    {0x1FB0, 0x1FB1, 1, 8},
    {0x1FBE, 0x1FBE, 1, -7205},
    {0x1FD0, 0x1FD1, 1, 8},
    {0x1FE0, 0x1FE1, 1, 8},
    {0x1FE5, 0x1FE5, 1, 7},
    {0x214E, 0x214E, 1, -28},
    {0x2170, 0x217F, 1, -16},
    {0x2184, 0x2184, 1, -1},
    {0x24D0, 0x24E9, 1, -26},
    {0x2C30, 0x2C5F, 1, -48},
    {0x2C61, 0x2C61, 1, -1},
    {0x2C65, 0x2C65, 1, -10795},
    {0x2C66, 0x2C66, 1, -10792},
    {0x2C68, 0x2C6C, 2, -1},
    {0x2C73, 0x2C73, 1, -1},
    {0x2C76, 0x2C76, 1, -1},
    {0x2C81, 0x2CE3, 2, -1},
    {0x2CEC, 0x2CEE, 2, -1},
    {0x2CF3, 0x2CF3, 1, -1},
    {0x2D00, 0x2D25, 1, -7264},
    {0x2D27, 0x2D27, 1, -7264},
    {0x2D2D, 0x2D2D, 1, -7264},
    {0xA641, 0xA66D, 2, -1},
    {0xA681, 0xA69B, 2, -1},
    {0xA723, 0xA72F, 2, -1},
    {0xA733, 0xA76F, 2, -1},
    {0xA77A, 0xA77C, 2, -1},
    {0xA77F, 0xA787, 2, -1},
    {0xA78C, 0xA78C, 1, -1},
    {0xA791, 0xA793, 2, -1},
    {0xA794, 0xA794, 1, 48},
    {0xA797, 0xA7A9, 2, -1},
    {0xA7B5, 0xA7C3, 2, -1},
    {0xA7C8, 0xA7CA, 2, -1},
    {0xA7D1, 0xA7D1, 1, -1},
    {0xA7D7, 0xA7D9, 2, -1},
    {0xA7F6, 0xA7F6, 1, -1},
    {0xAB53, 0xAB53, 1, -928},
    {0xAB70, 0xABBF, 1, -38864},
    {0xFF41, 0xFF5A, 1, -32},
};

}  // namespace

reduced_path reduce_path(std::u16string_view path, std::u16string_view current_folder) {
  reduced_path out;
  if (path.empty()) {
    out.refusal = path_refusal::empty;
    return out;
  }
  if (path.find(u'\0') != std::u16string_view::npos) {
    out.refusal = path_refusal::zero_character;
    // full keeps only the text before the first zero, which is what the message can show.
    out.full = std::u16string(path.substr(0, path.find(u'\0')));
    return out;
  }
  // "\\?\" (and the kernel's own "\??\") only with backslashes; with any slash it is a device path.
  if (path.size() >= 4 && (path.substr(0, 4) == u"\\\\?\\" || path.substr(0, 4) == u"\\??\\")) {
    return reduce_verbatim(path.substr(4));
  }
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == u'.' || path[2] == u'?') &&
      is_separator(path[3])) {
    return reduce_device_space(path.substr(4));
  }
  // "\\." with nothing after it is a device path too: it is refused with full "\\.\".
  if (path.size() == 3 && is_separator(path[0]) && is_separator(path[1]) && path[2] == u'.') {
    return reduce_device_space(u"");
  }
  return reduce_plain(path, current_folder);
}

// Returns an empty string for none. Every other message quotes the path converted to UTF-8 by
// utf8_of.
std::string path_refusal_reason(const reduced_path& path) {
  switch (path.refusal) {
    case path_refusal::none:
      return {};
    case path_refusal::empty:
      return "the path is empty";
    case path_refusal::zero_character:
      return "the path holds a zero character";
    case path_refusal::relative:
      return utf8_of(path.full) + " is relative, and there is no current folder to resolve it against";
    case path_refusal::device_name:
      // Both names keep their case as written, since device is taken from the last name itself,
      // for example "nul.txt is the reserved device name nul".
      return utf8_of(last_name(path.full)) + " is the reserved device name " + utf8_of(path.device) +
             ": Windows opens the device, not a file, by that name";
    case path_refusal::device_space:
      return utf8_of(path.full) + " names a device, not a file on a drive or a share";
    case path_refusal::verbatim_only:
      return "\\\\?\\" + utf8_of(path.full) +
             " names a file that the path without \\\\?\\ does not reach (a name that ends in a dot or a space, an "
             "empty name, \".\", \"..\" or \"/\"), and the engine opens paths without it";
  }
  return {};
}

// The base is the text before the first '.' or ':', with trailing spaces removed, and the result
// is its length or 0. Worked trace for "Con .txt": end stops at 4, the space is trimmed to 3, and
// "Con" matches CON, so 3 is returned. "COM0" and "COMX" return 0, while COM and LPT followed by 1
// to 9 or by superscript one, two or three match.
std::size_t reserved_device_name(std::u16string_view name) {
  std::size_t end = 0;
  while (end < name.size() && name[end] != u'.' && name[end] != u':') ++end;
  while (end > 0 && name[end - 1] == u' ') --end;
  std::u16string_view base = name.substr(0, end);
  if (base.size() == 3) {
    for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
      if (equal_ascii_upper(base, device)) return end;
    }
    return 0;
  }
  if (base.size() == 4 && (equal_ascii_upper(base.substr(0, 3), u"COM") || equal_ascii_upper(base.substr(0, 3), u"LPT"))) {
    const char16_t digit = base[3];
    if ((digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3') return end;
  }
  return 0;
}

// Reverses the unwrapping in reduce_verbatim: "\\srv\sh\a" becomes "\\?\UNC\srv\sh\a", and "C:\a"
// becomes "\\?\C:\a".
std::u16string verbatim_form(std::u16string_view full) {
  if (full.size() >= 2 && full[0] == u'\\' && full[1] == u'\\') return u"\\\\?\\UNC\\" + std::u16string(full.substr(2));
  return u"\\\\?\\" + std::u16string(full);
}

// Text after the last backslash, or the whole text when it has none: "C:\a\b" gives "b".
std::u16string_view last_name(std::u16string_view full) {
  std::size_t slash = full.rfind(u'\\');
  return slash == std::u16string_view::npos ? full : full.substr(slash + 1);
}

// Keeps the trailing backslash, so "C:\a\b" gives "C:\a\" and a text without a backslash gives an
// empty view.
std::u16string_view folder_part(std::u16string_view full) {
  std::size_t slash = full.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string_view() : full.substr(0, slash + 1);
}

char16_t fold_name_case(char16_t unit) {
  // Folds by UTF-16 unit, not by code point: a surrogate half lies past the last run it could fall
  // in and is returned unchanged.
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit;
  // The last run that starts at or before the unit.
  const case_run* run = std::upper_bound(std::begin(upper_runs), std::end(upper_runs), unit,
                                         [](char16_t u, const case_run& r) { return u < r.first; });
  if (run == std::begin(upper_runs)) return unit;
  --run;
  // A unit past the run's end or off its stride has no mapping. For example, 0x0080 finds the run
  // starting at 0x0061 but exceeds its last unit 0x007A, while 0x00E9 falls in {0x00E0, 0x00F6, 1,
  // -32} and becomes 0x00C9.
  if (unit > run->last || (unit - run->first) % run->stride != 0) return unit;
  return char16_t(std::int32_t(unit) + run->distance);
}

// Both texts are compared as given, without being reduced here. Two texts match exactly when their
// folded_path results are equal, since equal units also fold equally.
bool same_path(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && fold_name_case(a[i]) != fold_name_case(b[i])) return false;
  }
  return true;
}

// Because two texts give the same result exactly when same_path holds, the result can serve as a
// key for paths that differ only in case.
std::u16string folded_path(std::u16string_view path) {
  std::u16string out(path);
  for (char16_t& c : out) c = fold_name_case(c);
  return out;
}

}  // namespace quellix
