// The one table of the request handlers: how each is named, which files it reads and writes when
// its export is called, and whether it needs a game build the module has addresses for. Adding a
// handler is a row here (and, for one a script may call with no arguments, its export's name in
// exports.txt and its line in handler_exports.cpp).
#pragma once

#include <string>
#include <string_view>

#include "host/refusals.h"

namespace quellix {

// What a handler that needs a known build says on an unknown one: the log line "TOPIC: exe
// timestamp %08x is no build we have addresses for; nothing DONE" (kept as the last refusal of
// `kind`) and the reply.
struct unknown_build_refusal {
  refusal_kind kind;
  const char* topic;
  const char* done;
  const char* reply;
};

struct handler_row {
  const char* name;  // as quellix_map_call names it; for the five with an export, the export's name
  const char* request_file;
  const char* reply_file;
  std::string (*handler)(std::string_view request);
  const unknown_build_refusal* needs_known_build;  // null: runs on any build
  // The reply when the handler cannot answer at all, given before any request is read (with no
  // request file, this and not "error no ..." is the reply); empty when it can. Null: it always can.
  std::string (*refusal)();
};

// The row of the handler the whole of `name` names, or null.
const handler_row* find_handler(std::string_view name);

// The handler's reply to `request`, from its refusals on to the handler itself. Never throws.
std::string run_handler(const handler_row& row, std::string_view request);

// A handler export called with no arguments: the request file in, the reply file out.
void run_file_handler(const char* name);

}  // namespace quellix
