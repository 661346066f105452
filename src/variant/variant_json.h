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

namespace quellix {

// The JSON document of a variant the validator accepts (map without refusal).
json_value dump_tree(const field_map& map);
std::string dump_json(const field_map& map);

// The document of a refused variant as far as it decodes, for its repair: the fields read, the
// refusal ("refusal": reason, field, bit range, value and the values allowed) and, when decoding
// stopped at a refused value or bits were left over, the bits after the last field ("rest":
// their count and hex, the first bit the most significant of the first digit). build takes a
// field the document lacks from the rest, in order, and writes what is left of it after the
// variant, so that the document built as it is gives the same bytes, and one whose refused field
// is fixed gives the variant repaired.
json_value dump_refused_tree(const field_map& map, const uint8_t* data, uint64_t length);
std::string dump_refused_json(const field_map& map, const uint8_t* data, uint64_t length);

struct encoded_variant {
  std::vector<uint8_t> bytes;
  std::optional<decode_error> refusal;  // the validator's, when it refuses the finished bytes
  std::string refusal_text;            // the same as build says it: the JSON path, decimal numbers
};

// A message of the validator with its hexadecimal numbers in decimal, as a document states them.
std::string in_decimal(std::string_view message);

// Encodes a parsed document. An error is JSON that cannot be encoded: "PATH: REASON", or a
// value the validator refuses at a point where the layout of what follows depends on it.
decode_result<encoded_variant> encode_variant(json_value& document);
// The same from JSON text (a syntax error reads "line L, column C: REASON").
decode_result<encoded_variant> encode_variant_json(std::string_view text);

}  // namespace quellix
