// The simulation's request handler: a request text in, a reply text out. src/exports runs it
// through quellix_map_call.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// "quellix_unstage": an empty request; "ok unstaged", or "error " and why.
std::string unstage(std::string_view request);

}  // namespace quellix
