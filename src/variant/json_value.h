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

struct json_member;

struct json_value {
  enum class value_kind : uint8_t { null, boolean, number, string, array, object };

  value_kind kind = value_kind::null;
  bool boolean = false;
  bool whole = false;  // number: an unsigned integer that fits 64 bits, held in number
  uint64_t number = 0;
  std::string text;  // string; number: the number as written
  std::vector<json_value> items;
  std::vector<json_member> members;
  bool used = false;  // set by whoever consumes the value

  json_value* member(std::string_view name);
  const json_value* member(std::string_view name) const;
};

struct json_member {
  std::string key;
  json_value value;
};

// A whole number and a string, as the dump's values are made.
json_value json_number(uint64_t value);
json_value json_string(std::string text);

// The document, or an invalid error "line L, column C: REASON".
decode_result<json_value> parse_json(std::string_view text);

// Indented JSON; an array of numbers stays on one line.
std::string write_json(const json_value& value);

}  // namespace quellix
