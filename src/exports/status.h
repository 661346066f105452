// The status: what the module has done and sees now, read from every subsystem.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// "quellix_status": an empty request; replies "ok" and one "key value" line each of build,
// registry, pak (one a pak), engine, variant, armor, scenario (one a scenario) and refused (one
// a kind of action that was refused). Read-only; on any build, before or after the registry opens.
// The request "registry" gives "ok" and the registry line alone, without reading any file.
// The request "module" leaves out what is read from engine memory (the engine line, and the
// scenario lines, whose index is read from the campaign list), for callers off the game thread.
std::string status(std::string_view request);

// The status reply itself; `engine_reads` false gives the "module" form. It needs none of the
// bridge's buffers, so it is answered even while another thread's call runs.
std::string status_text(bool engine_reads);
bool status_request_is_module_only(const char* request);

}  // namespace quellix
