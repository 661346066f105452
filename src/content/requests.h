// The request texts of the live-content handlers, read field by field as the C runtime's
// formatted input reads "%llx %llx %s %s" and "%llx %s %d", with two differences: a field is
// always a whole word (nothing is cut at a width and left for the next field), and an address
// must be followed by a blank. The request is read as far as its fields go, whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quellix {

constexpr std::size_t map_code_max = 7;       // characters of a map code
constexpr std::size_t request_word_size = 64;  // bytes of a word kept for replies and the log

// One blank-separated word. Its text ends at the first zero byte, as the runtime's reading of a
// field ends its text there; `length` is the length of that text however long it runs, `text`
// keeps its first 63 bytes.
struct request_word {
  char text[request_word_size] = {};
  std::size_t length = 0;
};

struct scenario_request {
  std::uint64_t table = 0;
  std::uint64_t list = 0;
  request_word new_code;
  request_word source_code;
};

struct place_request {
  std::uint64_t list = 0;
  request_word code;
  std::int32_t target = -1;  // stays -1 when the request gives none
  // Words after the target: "insert" (the others move down instead of one swapping places) and
  // "no-padding" (a target past the end is refused instead of reached through B40 handles).
  bool insert = false;
  bool pad = true;
  request_word unknown_option;  // the first word after the target that is neither; empty when none
};

struct remove_request {
  std::uint64_t table = 0;
  std::uint64_t list = 0;
  request_word code;
};

// Each returns how many fields were read, in order; reading stops at the first that fails.
int parse_scenario_request(std::string_view text, scenario_request* out);
int parse_place_request(std::string_view text, place_request* out);
int parse_remove_request(std::string_view text, remove_request* out);

// Whether the word is 1 to 7 characters, all 'A'-'Z' or '0'-'9'.
bool is_map_code(const request_word& word);

// Whether the word can name a map at all: 1 to 7 characters, any of them.
bool fits_map_code(const request_word& word);

// The word as a reply shows it: whole when it was kept whole, else its first bytes (never
// half a UTF-8 character) followed by "...". `out` holds request_word_size bytes.
void word_for_message(const request_word& word, char (&out)[request_word_size]);

// Removes trailing spaces, carriage returns and line feeds (tabs stay). Returns the new length.
std::size_t trim_request_line(char* line);

}  // namespace quellix
