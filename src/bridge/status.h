// Handlers reached only through quellix_map_call: what the module has done and sees now, and the
// taking back of a staged variant.
#pragma once

#include <string>

// "quellix_status": an empty request; replies "ok" and one "key value" line each of build,
// registry, pak (one a pak), engine, variant, armor, scenario (one a scenario) and refused (one
// a kind of action that was refused). Read-only; on any build, before or after the registry opens.
// The request "registry" gives "ok" and the registry line alone, without reading any file.
// The request "module" leaves out what is read from engine memory (the engine line, and the
// scenario lines, whose index is read from the campaign list), for callers off the game thread.
int status_handler(void*);

// The status reply itself; `engine_reads` false gives the "module" form. It needs none of the
// request channel's buffers, so it is answered even while another thread's call runs.
std::string status_text(bool engine_reads);
bool status_request_is_module_only(const char* request);

// "quellix_unstage": an empty request; "ok unstaged", or "error " and why.
int unstage_handler(void*);
