// The request texts of the live-content handlers, read field by field as the C runtime's
// formatted input would read them ("%llx %llx %7s %7s" and "%llx %7s %d").
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t map_code_size = 8;  // up to 7 characters and a terminator

struct scenario_request {
  std::uint64_t table = 0;
  std::uint64_t list = 0;
  char new_code[map_code_size] = {};
  std::size_t new_code_length = 0;  // a zero byte inside the text counts as a character
  char source_code[map_code_size] = {};
};

struct place_request {
  std::uint64_t list = 0;
  char code[map_code_size] = {};
  std::int32_t target = -1;  // stays -1 when the request gives none
};

// Each returns how many fields were read, in order; reading stops at the first that fails.
int parse_scenario_request(const char* text, std::size_t length, scenario_request* out);
int parse_place_request(const char* text, std::size_t length, place_request* out);

// Whether the first `length` characters are all 'A'-'Z' or '0'-'9' (and there is one at least).
bool is_map_code(const char* text, std::size_t length);

// Removes trailing spaces, carriage returns and line feeds (tabs stay). Returns the new length.
std::size_t trim_request_line(char* line);
