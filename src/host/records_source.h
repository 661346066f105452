// The records file beside the module as the module reads it, and the loaded images its records
// are resolved against: shared by the game executable's build selection and the simulation's.
#pragma once

#include <cstdint>
#include <string>

#include "records/pe_image.h"
#include "records/record_file.h"

namespace quellix {

// The file as one look found it: a record resolved from it stays good while the look is the same.
struct records_file_look {
  bool present;
  std::uint64_t size;
  std::uint64_t written;  // last write time
};

bool same_records_look(const records_file_look& a, const records_file_look& b);

records_file_look look_at_records_file();

// Reads and parses the file that was looked at. False with the reason ("quellix_builds.txt: ...")
// when it cannot be read whole; the caller logs it.
bool read_records_file(const records_file_look& look, records_file* out, std::string* reason);

// The headers of an image loaded at `base`, read from its first pages.
bool loaded_image_headers(const std::uint8_t* base, pe_headers* out, std::string* reason);

// Signatures are searched only in executable sections whose every page can be read.
bool loaded_code_readable(const std::uint8_t* base, const pe_headers& headers, std::string* reason);

}  // namespace quellix
