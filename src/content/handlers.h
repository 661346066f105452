// The live-content request handlers: a request text in, a reply text out ("ok ..." or
// "error ..."). src/exports runs them on a known build only, from the request file or from
// quellix_map_call; each may change the engine, so each runs on the game thread.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// "quellix_mount_paks": one pak path a line; "ok N", or "error " and why the list stopped.
std::string mount_paks(std::string_view request);

// "quellix_unmount_paks": one pak path a line; "ok UNMOUNTED REQUESTED", or "error " and why.
std::string unmount_paks(std::string_view request);

// "quellix_scenario_add": "TABLE LIST NEWCODE SOURCECODE"; "ok added", "ok present" or "error ...".
std::string scenario_add(std::string_view request);

// "quellix_scenario_place": "LIST CODE [INDEX]"; "ok INDEX" or "error ...".
std::string scenario_place(std::string_view request);

// "quellix_scenario_remove": "TABLE LIST CODE"; "ok removed" or "error ...".
std::string scenario_remove(std::string_view request);

}  // namespace quellix
