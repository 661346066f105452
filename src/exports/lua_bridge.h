// The Lua bridge's exports, quellix_map_call and quellix_megalo_variant_hex, are reached by name
// from the host; this is what the rest of the module sees of it.
#pragma once

namespace quellix {

// True while quellix_map_call runs a handler: a handler's engine call that fires a script hook
// calling quellix_map_call again on the same thread is refused, not run inside the first. Other
// threads wait for no one: their call is refused by the bridge's own lock.
extern bool map_call_handler_running;

}  // namespace quellix
