// Entries of a record made addresses of one image: a relative address taken as it is, or a
// signature found exactly once in the image's executable sections; either way checked against
// the section it lands in before anyone uses it.
#pragma once

#include <cstdint>
#include <string>

#include "records/build_record.h"
#include "records/pe_image.h"
#include "records/record_file.h"

namespace quellix {

// Where a signature matches in the executable sections: up to `limit` matches counted, the
// first one's relative address in *first.
std::size_t find_in_code(const image_view& image, const byte_pattern& pattern, std::size_t limit, std::uint32_t* first);

// Empty when `rva` may be used for an entry of this kind, else why not.
std::string check_address(const pe_headers& headers, std::uint32_t rva, const record_entry& entry);

// The entry's relative address, checked. False with the reason ("the signature matches 2
// places in the code", "0x1234 lies in .data, which is not executable", ...).
bool resolve_entry(const image_view& image, const entry_rule& rule, const record_entry& entry, std::uint32_t* rva,
                   std::string* reason);

// A whole build record of the file for this image: every entry resolved and checked, or the
// first refusal (its line and entry).
bool resolve_build_record(const image_view& image, const file_record& record, build_record* out, record_refusal* refusal);

// The offsets a simulation record gives, in the order of simulation_entries, each checked against
// the section it lands in.
struct simulation_offsets {
  std::uint32_t at[simulation_entry_count];
};

// A whole simulation record of the file for this image of the simulation module: every entry
// resolved and checked, or the first refusal (its line and entry).
bool resolve_simulation_record(const image_view& image, const file_record& record, simulation_offsets* out,
                               record_refusal* refusal);

// A built-in record checked against the image: empty, or the first entry that does not fit.
std::string check_build_record(const pe_headers& headers, const build_record& record);

}  // namespace quellix
