#pragma once
// The variant as the list of its fields: the path of each (as in the complete dump's JSON),
// where it starts, its width and its value. What explain prints and what the dump is built from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "variant/bits.h"
#include "variant/variant.h"

namespace quellix {

struct mapped_field {
  std::string path;  // script.actions[812].operands[2]
  uint64_t position = 0;
  uint32_t width = 0;
  uint64_t value = 0;
};

// Where and why a variant was refused, as far as the bits can tell.
struct mapped_refusal {
  decode_error error;        // what check prints after "invalid: "
  std::string path;         // the refused field, or the field the data ran out in; empty: none
  uint64_t first_bit = 0;   // bit range of that field, or of the bits left / beyond the limit
  uint64_t last_bit = 0;
  std::optional<uint64_t> value;  // the refused value, when a field holds it
  std::string allowed;            // the values that field may take
};

// A list of the format, where it begins: before fields[before] (lists may be empty).
struct mapped_list {
  size_t before = 0;
  std::string path;
};

struct field_map {
  std::vector<mapped_field> fields;  // in stream order; the fill bits of the last byte last
  std::vector<mapped_list> lists;
  uint64_t bit_length = 0;          // 8 x the byte length
  std::optional<mapped_refusal> refusal;   // none: the validator accepts the variant
};

// Decodes and checks the variant as the validator does, keeping every field on the way.
field_map map_fields(const uint8_t* data, uint64_t length);
// A variant of length bytes over the size limit: refused without a byte read.
field_map map_oversized(uint64_t length);

// Hooks that name fields by path share this: the path of the current scope.
class scope_path {
 public:
  void enter(std::string_view name);
  void enter(uint64_t index);
  void leave();
  // The path of the field name in the current scope (name may be empty for a list element).
  std::string of(std::string_view name) const;

 private:
  std::string path_;
  std::vector<size_t> marks_;
};

// The field map as text, one line per field, then the refusal if any.
std::string explain_text(const field_map& map);

}  // namespace quellix
