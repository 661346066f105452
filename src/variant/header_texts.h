#pragma once
// The header's texts in a variant's JSON: the two 8-bit texts of the stamps and the two UTF-16
// texts, which the format stores as characters up to a 0 or the most it holds. The dump shows
// each as a JSON string (an 8-bit character as the code point of the same value, an unpaired
// surrogate as its \u escape); build takes a string, or the list of character codes as stored.

#include "variant/json_value.h"
#include "variant/result.h"

namespace quellix {

// Turns each text of a dumped tree that ends as the format ends texts into a string; a text the
// data cut short stays a list of codes.
void header_texts_as_strings(json_value& tree);

// Before encoding: each text given as a string becomes the codes the format stores. An error
// names the text and what it cannot hold.
decode_status header_texts_as_codes(json_value& document);

}  // namespace quellix
