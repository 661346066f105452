-- sandbox: --build unknown
-- On a build the module has no addresses for, every export that needs the engine refuses with
-- its message, through memory and through files alike; the world query, the simulation and the
-- log keep working.
local call = quellix_map_call
local refused = "error this game build is not one QUELLIX knows"
assert(call("quellix_mount_paks", "x.pak\n") == refused .. "; maps cannot be mounted live")
assert(call("quellix_unmount_paks", "x.pak\n") == refused)
assert(call("quellix_scenario_add", "1 2 Q10 B40") == refused)
assert(call("quellix_scenario_place", "2 Q10 1") == refused)
assert(call("quellix_worlds_known", "Arena\n") == "error the world index is not open")

local function through_files(handler, topic, request)
  local file = assert(io.open(game.module_dir() .. topic .. "_request.txt", "wb"))
  file:write(request)
  file:close()
  handler()
  file = assert(io.open(game.module_dir() .. topic .. "_reply.txt", "rb"))
  local reply = file:read("a")
  file:close()
  return reply
end
assert(through_files(quellix_mount_paks, "mount", "x.pak\n") == refused .. "; maps cannot be mounted live")
assert(through_files(quellix_unmount_paks, "unmount", "x.pak\n") == refused)
assert(through_files(quellix_scenario_add, "scenario", "1 2 Q10 B40") == refused)
assert(through_files(quellix_scenario_place, "place", "2 Q10 1") == refused)
assert(through_files(quellix_worlds_known, "world", "Arena\n") == "error the world index is not open")
assert(#game.mounted() == 0)

quellix_map_registry_open()
quellix_map_registry_rescan()
assert(game.log():find("refused: exe timestamp 5ca1ab1e is no build we have addresses for; the RVAs would be wrong\n", 1, true))

-- The simulation is recognised by its own bytes, not by the game's build.
quellix_megalo_on()
assert(game.log():find("megalo: ON: the next map load starts the Megalo engine (8 sites)\n", 1, true), game.log())
quellix_megalo_off()
assert(quellix_megalo_variant_hex("0a0b") == false)
