#pragma once
// The .utoc files directly in a pak folder, in the order the module's file search meets them.

#include <string>
#include <vector>

namespace quellix {

// Fills `names` with the names (not paths, UTF-8) of the entries directly in `folder` (UTF-8) whose name ends
// in ".utoc" ignoring case, ordered by name with ASCII letters folded to upper case (the
// order NTFS gives a Windows file search). False when the folder cannot be read.
bool list_containers(const char* folder, std::vector<std::string>& names) noexcept;

// Whether `a` comes before `b` in that order.
bool container_name_less(const std::string& a, const std::string& b);

}  // namespace quellix
