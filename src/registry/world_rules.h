#pragma once
// Which files of a container are worlds the registry indexes, and under which names.

#include "registry/world_entry.h"

namespace quellix {

enum class world_refusal {
  none,                 // accepted: the entry holds the short name and the package path
  not_a_world,          // fewer than 6 characters, or not ending in ".umap" (any case)
  generated_directory,  // contains "/_Generated_/" (this exact case)
  generated_root,       // begins with "_Generated_/" (any case)
  too_long,             // mount point and path together exceed 511 characters
  outside_content,      // under neither "../../../Meteorite/Content/" nor "../../../Engine/Content/"
  short_name_too_long,  // the short name has 128 characters or more
};

// Applies the acceptance rules to one file of a container (its mount point and its path inside
// the container, terminated wide texts) and, when accepted, fills `out` with the engine
// package path ("/Game/..." or "/Engine/..." without the extension) and its short name.
// Prefixes and the extension are compared with ASCII letters folded (see ascii_case.h).
world_refusal make_world(const char16_t* mount_point, const char16_t* relative_path, world_entry& out);

}  // namespace quellix
