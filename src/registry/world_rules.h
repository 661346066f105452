#pragma once
// Which files of a container are worlds the registry indexes, and under which names.

#include <string_view>

#include "registry/world_entry.h"

namespace quellix {

// Only files whose name ends in this (ASCII letters folded) can be worlds: the filter a scan
// hands to the directory index walk.
inline constexpr std::u16string_view world_file_suffix = u".umap";

// The optional segment of a package: not a world, whatever its letter case.
inline constexpr std::u16string_view optional_segment_suffix = u".o.umap";

enum class world_refusal {
  none,                 // accepted: the entry holds the short name and the package path
  not_a_world,          // fewer than 6 characters, or not ending in ".umap" (any case)
  optional_segment,     // ends in ".o.umap" (any case): a package's optional segment
  generated_directory,  // mount point and path together contain "/_Generated_/" (this exact case)
  generated_root,       // begins with "_Generated_/" (any case)
  too_long,             // mount point and path together exceed 511 characters
  outside_content,      // under neither "../../../Meteorite/Content/" nor "../../../Engine/Content/"
  short_name_too_long,  // the short name has 128 characters or more
};

// Applies the acceptance rules to one file of a container (its mount point and its path inside
// the container) and, when accepted, fills `out` with the engine
// package path ("/Game/..." or "/Engine/..." without the extension) and its short name.
// Prefixes and the extension are compared with ASCII letters folded (see ascii_case.h).
world_refusal make_world(std::u16string_view mount_point, std::u16string_view relative_path, world_entry& out);

// What the rules conclude from a mount point alone, worked out once for the many files of a
// container. Valid while the mount point's text is.
struct world_mount {
  std::u16string_view text;
  bool generated;                 // "/_Generated_/" lies wholly in the mount point
  signed char root_from_head[2];  // per content root: 1 the mount point begins with it, 0 not, -1 too short to tell
};

world_mount prepare_world_mount(std::u16string_view mount_point);

// make_world for a file of the container whose mount point was prepared.
world_refusal make_world(const world_mount& mount, std::u16string_view relative_path, world_entry& out);

}  // namespace quellix
