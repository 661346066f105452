// Where the simulation loads its variant from: the directory text derived from the simulation's
// own texts, or from LOCALAPPDATA and the game's -saveddirsuffix= option. Pure text work.
#pragma once

#include <cstddef>

namespace quellix {

// Offsets of the texts in the simulation module, and the longest field each may fill.
constexpr unsigned simulation_data_root_offset = 0xC79D48;
constexpr unsigned simulation_reload_folder_offset = 0xC79E4C;
constexpr std::size_t simulation_text_field = 256;
// The name of the variant file the next round reset loads: 8 bytes.
constexpr unsigned simulation_variant_name_offset = 0x152A7C0;

// Reads a zero-terminated text of printable ASCII from the `available` bytes at `at` (at most 256
// are looked at) into `out` (257 bytes). A text holding any other byte, or with no zero within
// reach, counts as empty. Returns the text's length.
std::size_t read_simulation_text(const unsigned char* at, std::size_t available, char out[simulation_text_field + 1]);

// The value of -saveddirsuffix= on the command line: up to the first blank, double quote or the
// end, at most 63 characters, into `out` (64 bytes). Empty without the option.
void saved_dir_suffix(const char* command_line, char out[64]);

// The longest variant directory, in characters (UTF-16 units), its backslash included.
constexpr std::size_t variant_directory_chars = 259;

// Why a variant directory could or could not be formed.
enum class variant_directory_outcome {
  formed,
  no_profile,  // the data root is empty and LOCALAPPDATA is unset or empty
  too_long,    // LOCALAPPDATA, or the directory formed, is longer than its limit or `out`
};

// The variant directory (UTF-8), ending in a backslash, into `out` of `size` bytes:
// data root (or, when it is empty, LOCALAPPDATA\Meteorite\Saved[_suffix]\BlamData\, at most
// 256 characters), then the reload folder (or "HotReload"). `local_app_data` (UTF-8) is null
// when the variable is unset. Unless formed, `out` is left empty: LOCALAPPDATA longer than 259
// characters, a derived root longer than 256, or a directory longer than 259 characters or than
// `out` would put the variant where the simulation never looks. Characters are UTF-16 units.
variant_directory_outcome derive_variant_directory(const char* data_root, const char* reload_folder, const char* local_app_data,
                              const char* command_line, char* out, std::size_t size);

}  // namespace quellix
