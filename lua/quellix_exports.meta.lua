---@meta quellix_exports
-- The module's sixteen exports, as a mod sees them once loaded (package.loadlib, or the globals
-- a loader that registered them leaves). Declarations only, for the Lua language server: point
-- Lua.workspace.library at this file's folder. quellix.lua is built on these.

---The request handlers quellix_map_call runs.
---@alias quellix.Handler
---| "quellix_worlds_known"   # request: one short name a line; reply "ok" then "NAME 1" / "NAME 0" a line
---| "quellix_mount_paks"     # request: one pak path a line; reply "ok N[ indexing table T]", then a line for each pak left out of N
---| "quellix_unmount_paks"   # request: one pak path a line; reply "ok UNMOUNTED REQUESTED[ indexing table T]"
---| "quellix_scenario_add"   # request: "TABLE LIST NEWCODE SOURCECODE"; reply "ok added" (then "warning TEXT" on a line when no container holds its world) / "ok present"
---| "quellix_scenario_place" # request: "LIST CODE [INDEX [insert] [no-padding]]"; reply "ok INDEX"
---| "quellix_scenario_remove" # request: "TABLE LIST CODE"; reply "ok removed"
---| "quellix_status"         # request: empty, or "registry" for that line alone; reply "ok" then "KEY VALUE" lines (README: the status reply)
---| "quellix_unstage"        # request: empty; reply "ok unstaged" / "error nothing is staged"

---Runs one request handler with the request in memory and returns its reply ("ok ..." or
---"error REASON"). nil for an unknown handler name, an argument that is missing or not a string,
---a request of 16,384 bytes or more, or a call that came while another thread's call runs.
---Returns no value at all when UE4SS's Lua wrapper lacks a function the bridge needs.
---@param handler quellix.Handler
---@param request string
---@return string|nil reply nil for a wrong call (an unknown handler, a request too long, an argument not a string, another handler call running)
---@return string? reason_or_log with a reply, why map_registry.log cannot be written (only then); with nil, why the call was refused
function quellix_map_call(handler, request) end

---Validates the variant given as hexadecimal text (two digits a byte, at most 65,536 digits) and
---stages it for the next round reset; with "check" as second argument, only validates it (nothing
---staged, nothing logged). nil and the reason for bad text (odd length, not a hex digit, too long,
---not a string); no value at all when UE4SS's Lua wrapper lacks a function the bridge needs.
---@param hex string
---@param mode? "check"
---@return boolean|nil staged_or_valid true when staged (valid), false when the validator refused the variant
---@return string? reason with false after "check", the validator's reason; with nil, why the text was refused
---@return integer? bit with false after "check", the bit the reason points at (nil when it is about the whole variant)
function quellix_megalo_variant_hex(hex, mode) end

---Indexes the worlds of every *.utoc in the pak folder and wraps the asset registry, so the
---engine resolves them by short name. Call it once, before the world handlers; its outcome is
---in map_registry.log.
function quellix_map_registry_open() end

---Scans the pak folder again; the new world table replaces the one in use when done (only once
---the registry is open).
function quellix_map_registry_rescan() end

---Handler: reads world_request.txt beside the module, writes world_reply.txt.
function quellix_worlds_known() end

---Handler: reads mount_request.txt, mounts the paks, rescans; writes mount_reply.txt.
function quellix_mount_paks() end

---Handler: reads unmount_request.txt, unmounts the paks; writes unmount_reply.txt.
function quellix_unmount_paks() end

---Handler: reads scenario_request.txt, adds the campaign scenario; writes scenario_reply.txt.
function quellix_scenario_add() end

---Handler: reads place_request.txt, moves the scenario in the campaign list; writes place_reply.txt.
function quellix_scenario_place() end

---Handler: reads remove_request.txt, takes back a scenario this module added (row, campaign
---handles, frontend item); writes remove_reply.txt.
function quellix_scenario_remove() end

---The next map load starts the Megalo engine.
function quellix_megalo_on() end

---The next map load starts the Forge sandbox engine.
function quellix_forge_on() end

---Puts the shipped engine choice back.
function quellix_megalo_off() end

---Validates variant.mglo beside the module and stages it; the log says how it went.
function quellix_megalo_variant() end

---Every Spartan wears Mk V Classic.
function quellix_team_armor_on() end

---Players wear their own armour again.
function quellix_team_armor_off() end
