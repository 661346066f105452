// The status: what the module has done and sees now, read from every subsystem.
#pragma once

#include <string>
#include <string_view>

// "quellix_status": an empty request; replies "ok" and one "key value" line each of build,
// registry, pak (one a pak), engine, variant, armor, scenario (one a scenario) and refused (one
// a kind of action that was refused). Read-only; on any build, before or after the registry opens.
std::string status(std::string_view request);
