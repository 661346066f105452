/*
 * Derives the module's file locations from its own path: the log beside the module, and the paks
 * folder three folders above the executable. It also prefixes long drive and share paths with the
 * extended-length form, and converts text between UTF-16 and strict UTF-8. utf8_cut shortens UTF-8
 * at a character boundary, adding cut_mark when there is room for it.
 */
#include "base/text.h"

#include "base/utf.h"

namespace quellix {
namespace {

constexpr std::u16string_view log_name = u"map_registry.log";
constexpr std::u16string_view paks_tail = u"\\Content\\Paks\\";
// A folder must leave room for an 8.3 name below it, so the platform refuses one at 248 units.
constexpr std::size_t platform_path_limit = 248;

// With keep_backslash the backslash stays, so an appended name lands inside the folder. A text
// with no backslash is left whole.
void cut_at_last_backslash(std::u16string& text, bool keep_backslash) {
  std::size_t last = text.rfind(u'\\');
  if (last != std::u16string::npos) text.erase(last + (keep_backslash ? 1 : 0));
}

}  // namespace

std::u16string folder_of(std::u16string_view path) {
  std::size_t last = path.rfind(u'\\');
  return last == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, last + 1));
}

std::u16string log_path_from_module_path(std::u16string_view module_path) {
  std::u16string out(module_path);
  cut_at_last_backslash(out, true);
  return out += log_name;
}

std::u16string paks_dir_from_exe_path(std::u16string_view exe_path) {
  std::u16string out(exe_path);
  // Three cuts remove the file and two folders: "D:\G\Game\Binaries\Win64\Game.exe" becomes
  // "D:\G\Game", then "\Content\Paks\" is appended.
  for (int i = 0; i < 3; ++i) cut_at_last_backslash(out, false);
  return out += paks_tail;
}

std::u16string extended_length_path(std::u16string_view path) {
  // Shorter paths come back exactly as given, forward slashes included.
  if (path.size() < platform_path_limit) return std::u16string(path);
  std::u16string out;
  auto slashes_as_backslashes = [](std::u16string text) {
    for (char16_t& c : text) {
      if (c == u'/') c = u'\\';
    }
    return text;
  };
  auto is_slash = [](char16_t c) { return c == u'\\' || c == u'/'; };
  const bool drive = path.size() >= 3 && path[1] == u':' && is_slash(path[2]) &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  // "\\?" and "\\." prefixes already carry their own form, so they are not taken as shares.
  const bool share = path.size() >= 3 && is_slash(path[0]) && is_slash(path[1]) && path[2] != u'?' && path[2] != u'.';
  if (drive) return u"\\\\?\\" + slashes_as_backslashes(std::u16string(path));
  if (share) return u"\\\\?\\UNC\\" + slashes_as_backslashes(std::u16string(path.substr(2)));
  // Relative and rooted paths, and paths already prefixed, come back unchanged.
  return std::u16string(path);
}

std::string utf8_of(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text.data(), text.size(), i);
    char bytes[4];
    put_utf8(c, bytes);
    out.append(bytes, utf8_width(c));
  }
  return out;
}

bool utf16_of(std::string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_utf8_code_point(text.data(), text.size(), i, utf8_rule::strict);
    // One malformed sequence refuses the whole text, and out keeps only the part before it.
    if (c == utf8_refused) return false;
    char16_t units[2];
    out.append(units, put_utf16(c, units));
  }
  return true;
}

std::size_t utf8_cut_point(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t at = limit;
  // Back to the first byte of the character the limit falls in (at most three steps: more
  // continuation bytes than that belong to no character, and any place between them will do).
  for (int step = 0; step < 3 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++step) --at;
  return at;
}

std::string utf8_cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  if (limit < cut_mark.size()) return std::string(text.substr(0, utf8_cut_point(text, limit)));
  // Room is kept for the mark, so the result never exceeds limit.
  std::string out(text.substr(0, utf8_cut_point(text, limit - cut_mark.size())));
  out += cut_mark;
  return out;
}

}  // namespace quellix
