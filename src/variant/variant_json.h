#pragma once
// The complete dump and its way back: a variant as JSON holding every field the decoder reads
// (paths as in the field map, values as stored), the fill bits of the last byte as "fill", and
// the encoder that turns such JSON into the variant's bits, field for field, by walking the
// format with the decoder itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "variant/field_map.h"
#include "variant/json_value.h"

namespace megalo {

// The JSON document of a variant the validator accepts (map without refusal).
JsonValue dump_tree(const FieldMap& map);
std::string dump_json(const FieldMap& map);

struct EncodedVariant {
  std::vector<uint8_t> bytes;
  std::optional<DecodeError> refusal;  // the validator's, when it refuses the finished bytes
};

// Encodes a parsed document. An error is JSON that cannot be encoded: "PATH: REASON", or a
// value the validator refuses at a point where the layout of what follows depends on it.
Result<EncodedVariant> encode_variant(JsonValue& document);
// The same from JSON text (a syntax error reads "line L, column C: REASON").
Result<EncodedVariant> encode_variant_json(std::string_view text);

}  // namespace megalo
