// A request read line by line, each line whole. A line longer than the field that holds it is
// known as such, however long it runs, and is never cut into pieces that each pass for a line.
#pragma once

#include <cstddef>

// The request's bytes, one at a time: `next` gives the next byte (0 to 255) or -1 at the end.
struct line_source {
  int (*next)(void* context);
  void* context;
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
  int c = in.next(in.context);
  if (c < 0) return false;
  std::size_t read = 0;
  line.length = 0;
  line.zero_byte = false;
  bool zero_seen = false;
  for (; c >= 0 && c != '\n'; c = in.next(in.context)) {
    if (read < Capacity - 1) line.text[read] = static_cast<char>(c);
    ++read;
    if (c == 0) zero_seen = true;
    if (c != ' ' && c != '\r') {
      line.length = read;
      line.zero_byte = zero_seen;
    }
  }
  line.text[line.length < Capacity - 1 ? line.length : Capacity - 1] = '\0';
  line.number = ++in.lines_read;
  return true;
}
