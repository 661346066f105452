// Paths as the module forms them: UTF-16 where they meet the platform, UTF-8 in the log, the
// replies and the requests. Pure text work, no Windows header: the Windows layer hands these
// functions what the platform gave it and hands their results back to the wide calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellix {

// The text up to and including its last backslash; empty when it holds none.
std::u16string folder_of(std::u16string_view path);

// "map_registry.log" in the folder of the module file.
std::u16string log_path_from_module_path(std::u16string_view module_path);

// The pak folder three folders above the executable: root\a\b\name.exe gives root\Content\Paks\.
// A cut that finds no backslash leaves the text as it is.
std::u16string paks_dir_from_exe_path(std::u16string_view exe_path);

// The form of an absolute path the platform takes at any length: a path the 260-unit limit would
// refuse (a folder already at 248, since a folder must leave room for an 8.3 name) gets the
// extended-length prefix, \\?\ for a drive path and \\?\UNC\ for a share; forward slashes become
// backslashes there, since the prefix turns off the platform's own clean-up. Shorter paths, and
// those already prefixed or not absolute, are given as they are.
std::u16string extended_length_path(std::u16string_view path);

// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8_of(std::u16string_view text);

// UTF-16 of a UTF-8 text. False (and `out` as far as it went) when the bytes are not UTF-8:
// a path that is not valid UTF-8 would name some other file.
bool utf16_of(std::string_view text, std::u16string& out);

// The longest start of `text` that is at most `limit` bytes and ends between two characters
// (a UTF-8 sequence is never split), as a length.
std::size_t utf8_cut_point(std::string_view text, std::size_t limit);

// `text` whole when it has at most `limit` bytes; else its start, ended between two characters,
// and the mark " [...]" that says it was cut, `limit` bytes or fewer in all.
std::string utf8_cut(std::string_view text, std::size_t limit);
inline constexpr std::string_view cut_mark = " [...]";

}  // namespace quellix
