#pragma once

#include <string>

#include "variant/variant.h"

namespace megalo {

// The decoded variant as indented JSON, for modders who want to see what they built.
std::string variant_to_json(const Variant& variant);

}  // namespace megalo
