// The request channel: handlers read their request through a C stdio stream and hand over
// their reply as one text, from files beside the module or, during quellix_map_call, in memory.
#pragma once

#include <cstddef>
#include <cstdio>

// A readable stream with the handler's request, or null when there is none. Close with fclose.
std::FILE* open_request(const char* name);

// The same, but when there is no request it first answers "error no <request name>" under
// `reply_name`, as every handler does.
std::FILE* open_request_or_reply(const char* request_name, const char* reply_name);

// A request read a byte at a time: in memory mode straight from the caller's text (no stream is
// made: a mount on the game thread pays for nothing it does not need), else from the request file.
struct request_bytes {
  std::FILE* file = nullptr;
  const char* data = nullptr;
  std::size_t length = 0;
  std::size_t at = 0;

  // The next byte (0 to 255), or -1 at the end.
  int next() { return file ? std::fgetc(file) : at < length ? static_cast<unsigned char>(data[at++]) : -1; }
  ~request_bytes() {
    if (file) std::fclose(file);
  }
};

// Opens the handler's request into `out`; when there is none, answers "error no <request name>"
// under `reply_name`, as open_request_or_reply does, and gives false.
bool open_request_bytes(const char* request_name, const char* reply_name, request_bytes& out);

// Writes the reply file (created or emptied), or captures the reply in memory mode.
void write_reply(const char* name, const char* text);

// Memory mode around one handler call. The request bytes are not copied and must outlive the call.
void channel_begin(const char* request_name, const char* request_data, std::size_t request_length);

// Leaves memory mode. Returns the captured reply (terminated) and its length, or null when the
// handler wrote none. The text stays valid until the next channel_begin.
const char* channel_end(std::size_t* reply_length);

// True while a handler runs in memory mode.
bool channel_in_memory();
