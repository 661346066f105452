#pragma once
// String tables in a variant's JSON: beside the raw fields (entries with their per-language
// offsets, size, buffer) each table shows "texts", one per entry, as the decoder keeps it (the
// first language that has one). Texts left as dumped keep the raw fields bit for bit; a text
// changed, added or removed lays the table out anew from its texts.

#include <string>
#include <vector>

#include "variant/field_map.h"
#include "variant/json_value.h"

namespace quellix {

// Gives every string table of a dumped tree its "texts".
void add_texts(json_value& tree);

// Before encoding: lays out anew every table whose texts differ from its raw fields, and marks
// the texts taken; the path of each table laid out anew goes to rebuilt. An error names the text
// that cannot be used.
decode_status apply_texts(json_value& document, std::vector<std::string>* rebuilt = nullptr);

}  // namespace quellix
