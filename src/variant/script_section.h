#pragma once
// The second half of a variant: from the script traits to the end of the stream.

#include "variant/bits.h"

namespace quellix {

struct game_variant;

// Index in game_variant::settings of the 16-bit value this half keeps.
inline constexpr size_t script_setting_index = 16;

template <class Reader>
decode_status read_script_section(Reader& reader, game_variant& variant);

}  // namespace quellix
