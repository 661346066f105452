// Handlers reached only through quellix_map_call: what the module has done and sees now, and the
// taking back of a staged variant.
#pragma once

// "quellix_status": an empty request; replies "ok" and one "key value" line each of build,
// registry, pak (one a pak), engine, variant, armor, scenario (one a scenario) and refused (one
// a kind of action that was refused). Read-only; on any build, before or after the registry opens.
// The request "registry" gives "ok" and the registry line alone, without reading any file.
int status_handler(void*);

// "quellix_unstage": an empty request; "ok unstaged", or "error " and why.
int unstage_handler(void*);
