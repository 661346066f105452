#pragma once
// The first half of a variant: header, settings, slot records and the thirty-entry block.

#include "variant/bits.h"

namespace quellix {

struct game_variant;

// Fills encoding_version, the first settings values and settings_traits.
template <class Reader>
decode_status read_header_and_settings(Reader& reader, game_variant& variant);

}  // namespace quellix
