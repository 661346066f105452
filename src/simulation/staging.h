// Variant staging: a validated variant becomes quellix.mglo in the simulation's variant directory,
// and the simulation's name field names it for the next round reset.
#pragma once

#include <cstddef>
#include <string>

#include "simulation/variant_paths.h"

namespace quellix {

// 1 when the variant was validated, written and named; 0 otherwise, with the reason logged as
// the last variant refusal (refusals.h).
int stage_variant(const unsigned char* bytes, std::size_t length);

// The simulation's variant directory (UTF-8), ending in a backslash, into `out` of `size` bytes, with
// every directory along it created. `simulation` is the module's load address. Unless formed,
// the outcome says why there is none.
variant_directory_outcome variant_directory(const void* simulation, char* out, std::size_t size);

// Takes back what this process staged: the simulation's name field gets the bytes it held before
// the first staging since the last unstaging, and the staged file goes if it still holds what was
// staged. False, with
// the reason in `reason`, when nothing is staged or the name cannot be put back. Logged.
bool unstage_variant(char* reason, std::size_t size);

// The status reply's variant line: "variant SIZE SHA256 NAME PATH" for the file this process
// staged (NAME: what the simulation's name field holds, "-" when unreadable), or "variant none".
std::string variant_status_line();

}  // namespace quellix
