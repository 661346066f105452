#pragma once

namespace quellix {

inline constexpr int world_short_name_chars = 128;    // terminator included
inline constexpr int world_package_path_chars = 512;  // terminator included

// One world known to the registry: its short name (the package path after its last slash)
// and its engine package path without extension, both terminated wide texts.
struct world_entry {
  char16_t short_name[world_short_name_chars];
  char16_t package_path[world_package_path_chars];
};

}  // namespace quellix
