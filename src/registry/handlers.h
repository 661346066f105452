// The registry's request handler: a request text in, a reply text out ("ok ..." or "error ...").
// src/exports runs it, from the request file or from quellix_map_call.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// "quellix_worlds_known": one short name a line; "ok\n" and "NAME 1" or "NAME 0" a line.
std::string worlds_known(std::string_view request);

// What it answers before reading any request, when the registry cannot answer at all ("error
// the world index is not open", "error no world is indexed"); empty when it can.
std::string worlds_known_refusal();

}  // namespace quellix
