// Request and reply files beside the module: how a handler export called with no arguments takes
// its request and gives its reply. Handlers themselves see neither: they take the request's text
// and give the reply's (src/exports runs them from these files or from quellix_map_call).
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// The whole of the request file `name` beside the module, read as bytes (a carriage return
// before a line feed stays). False when there is none or it cannot be read.
bool read_request_file(const char* name, std::string& text);

// Writes the reply file `name` beside the module (created or emptied) with `text` and nothing
// added, unless the log cannot be written: then a line after the reply says why, since a mod
// reading reply files has no other way to learn it. A reply that cannot be written is logged.
void write_reply_file(const char* name, std::string_view text);

}  // namespace quellix
