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

// Writes the reply file (created or emptied), or captures the reply in memory mode.
void write_reply(const char* name, const char* text);

// Memory mode around one handler call. The request bytes are not copied and must outlive the call.
void channel_begin(const char* request_name, const char* request_data, std::size_t request_length);

// Leaves memory mode. Returns the captured reply (terminated) and its length, or null when the
// handler wrote none. The text stays valid until the next channel_begin.
const char* channel_end(std::size_t* reply_length);

// True while a handler runs in memory mode.
bool channel_in_memory();
