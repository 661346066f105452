// A request read line by line, each line whole. A line longer than the field that holds it is
// known as such, however long it runs, and is never cut into pieces that each pass for a line.
#pragma once

#include <cstddef>
#include <string_view>

namespace quellix {

// The request's text and how far it has been read. The text is not copied: it must outlive the
// reading.
struct line_source {
  std::string_view text;
  std::size_t at = 0;
  std::size_t lines_read = 0;
};

template <std::size_t Capacity>
struct request_line {
  char text[Capacity];     // the line's first bytes, terminated
  std::size_t length = 0;  // the whole line's length, trailing blanks and carriage returns left out
  std::size_t number = 0;  // counted from 1
  bool zero_byte = false;  // a zero byte stands somewhere in the line's text

  bool whole() const { return length < Capacity; }
};

// The next line without its line feed, trailing spaces and carriage returns (tabs stay). False
// at the end of the request.
template <std::size_t Capacity>
bool read_request_line(line_source& in, request_line<Capacity>& line) {
  if (in.at >= in.text.size()) return false;
  std::size_t end = in.text.find('\n', in.at);
  if (end == std::string_view::npos) end = in.text.size();
  const std::string_view read = in.text.substr(in.at, end - in.at);
  in.at = end < in.text.size() ? end + 1 : end;
  std::size_t length = read.size();
  while (length > 0 && (read[length - 1] == ' ' || read[length - 1] == '\r')) --length;
  line.length = length;
  line.zero_byte = read.substr(0, length).find('\0') != std::string_view::npos;
  const std::size_t kept = length < Capacity - 1 ? length : Capacity - 1;
  read.copy(line.text, kept);
  line.text[kept] = '\0';
  line.number = ++in.lines_read;
  return true;
}

}  // namespace quellix
