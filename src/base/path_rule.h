// The one rule for the paths the module and its tools meet: how Windows reduces a path before it
// opens it, which names it opens as devices instead of files, and when two paths name one file.
// Every path is reduced here before it is compared, indexed, handed to the engine or handed back,
// so that every spelling a user may give of one file ("\\?\C:\...", "\\.\C:\...", a trailing
// dot or space, "." and "..", "/" for "\", other letter case) is one file to every part.
//
// Pure text work, no Windows header: the Windows layer hands in the current folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quellix {

enum class path_refusal {
  none,
  empty,           // no path at all
  zero_character,  // a NUL inside: the platform would take a shorter path
  relative,        // a relative path, and no current folder to resolve it against
  device_name,     // the last name is a reserved device name: Windows opens the device
  device_space,    // "\\.\NAME" names a device, not a file on a drive or a share
  verbatim_only,   // a "\\?\" path the plain form would reach under another name
};

struct reduced_path {
  // As Windows reduces it: whole ("C:\..." or "\\server\share\..."), backslashes only, no "."
  // or "..", no doubled backslash, no trailing dots or spaces on the last name, no trailing
  // backslash past the root, and no "\\?\" or "\\.\" before it. Letter case as given.
  std::u16string full;
  path_refusal refusal = path_refusal::none;
  // For device_name: the reserved name as it stood in the path ("COM1" of "com1.pak").
  std::u16string device;
};

// Reduces `path` as Windows does before it opens it. `current_folder` is the process's current
// folder (whole, as the platform gives it); relative, rooted ("\x") and drive-relative ("C:x")
// paths are resolved against it. A "\\?\" path is taken as it is written after the prefix, as
// Windows takes it; a "\\.\" path is reduced like any other after it. The refusal says when the
// path is not one to open or to hand on: `full` is still the reduced text where one was formed.
reduced_path reduce_path(std::u16string_view path, std::u16string_view current_folder);

// Why a refused path is refused, in words that name the path's part at fault (UTF-8).
std::string path_refusal_reason(const reduced_path& path);

// Whether a file name is one that Windows opens as a device wherever it stands: CON, PRN, AUX,
// NUL, COM1-COM9 and LPT1-LPT9 (and COM or LPT with a superscript 1, 2 or 3), in any letter
// case, alone or with any extension or trailing spaces ("nul.txt", "COM1 .pak"). Gives the
// length of the device's part of the name, 0 when it is no device name.
std::size_t reserved_device_name(std::u16string_view name);

// The form that reaches exactly the file of a reduced path at any length, with nothing of the
// platform's own reduction left to happen: "\\?\C:\..." or "\\?\UNC\server\share\...".
std::u16string verbatim_form(std::u16string_view full);

// The last name of a reduced path, and its folder with the last backslash.
std::u16string_view last_name(std::u16string_view full);
std::u16string_view folder_part(std::u16string_view full);

// Letter case as the file system folds names: each UTF-16 unit to its simple upper-case form
// (the table NTFS folds names with), not the ASCII letters alone.
char16_t fold_name_case(char16_t unit);

// Whether two reduced paths (or two names) name one file to the file system: same length, and
// every unit equal once folded.
bool same_path(std::u16string_view a, std::u16string_view b);

// The folded text, for a key that equal paths share.
std::u16string folded_path(std::u16string_view path);

}  // namespace quellix
