#pragma once
// A parsed JSON document, as much of JSON as a variant's layout needs and a modder's editor
// writes: objects keep their members in order, numbers are whole and unsigned (anything else
// is kept as a number that is not whole, for a clear refusal where a field wants one).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "variant/result.h"

namespace quellix {

struct JsonMember;

struct JsonValue {
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  bool whole = false;  // Number: an unsigned integer that fits 64 bits, held in number
  uint64_t number = 0;
  std::string text;  // String; Number: the number as written
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;
  bool used = false;  // set by whoever consumes the value

  JsonValue* member(std::string_view name);
  const JsonValue* member(std::string_view name) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// A whole number and a string, as the dump's values are made.
JsonValue json_number(uint64_t value);
JsonValue json_string(std::string text);

// The document, or an invalid error "line L, column C: REASON".
decode_result<JsonValue> parse_json(std::string_view text);

// Indented JSON; an array of numbers stays on one line.
std::string write_json(const JsonValue& value);

}  // namespace quellix
