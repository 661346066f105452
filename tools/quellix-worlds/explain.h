// quellix-worlds --explain: one line per container after the table, saying what the scan made
// of it and, when it gave no world, why.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "registry/container_file.h"

namespace quellix {

// What the scan itself saw of one container, in scan order.
struct container_seen {
  std::string name;        // the file name in the pak folder
  std::string path;        // the file
  container_scan outcome;  // from the scan
  int added;               // worlds it added to the table
  bool table_was_full;     // the table was full (and said so) by the end of its turn
};

// Reads each container again and prints its line to `out`: file name, TOC version, flags,
// mount point, files, worlds indexed, and the reason when it gave none.
void explain_containers(const std::vector<container_seen>& containers, std::FILE* out);

// Names the subfolders of `folder` (such as ~mods), which the scan does not read; nothing
// when it has none.
void explain_subfolders(const char* folder, std::FILE* out);

}  // namespace quellix
