// The shortest signature, in whole instructions and with at least 8 fixed bytes, that finds one address of an executable and
// nothing else: from the function's own first instruction, or from an instruction whose 32-bit
// relative operand reaches it (a call, a jump, a RIP-relative load). Instruction boundaries come
// from the Capstone decoder; relative operands and 64-bit immediates are left as "??", since they
// change whenever code or data moves.
#pragma once

#include <cstdint>
#include <string>

#include "records/build_record.h"
#include "records/pe_image.h"
#include "records/record_file.h"

namespace quellix {

// False with the reason when no signature of at most pattern_max_bytes is unique.
bool make_signature(const image_view& image, std::uint32_t rva, const record_entry& entry, entry_rule* out, std::string* reason);

}  // namespace quellix
