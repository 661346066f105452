#pragma once
// The reader a decoder file is instantiated for. Each decoder file is compiled twice (see
// CMakeLists.txt): for the validator's reader, and for the hooked reader of explain, dump and
// build into objects of their own, so that the module, which only validates, links no hooked
// decoder.

#include "variant/bits.h"

namespace quellix {

#if defined(QUELLIX_HOOKED_DECODERS)
using instance_reader = hooked_bit_reader;
#else
using instance_reader = bit_reader;
#endif

}  // namespace quellix
