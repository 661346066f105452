-- sandbox: --build unknown
-- In a build the module has no addresses for, every live-content handler refuses up front.
local unknown = "error this game build is not one QUELLIX knows"
assert(quellix_map_call("quellix_mount_paks", "x.pak\n") == unknown .. "; maps cannot be mounted live")
assert(quellix_map_call("quellix_unmount_paks", "x.pak\n") == unknown)
assert(quellix_map_call("quellix_scenario_add", "1 2 NEW1 B40") == unknown)
assert(quellix_map_call("quellix_scenario_place", "2 B40 3") == unknown)
assert(game.mounted()[1] == nil)
-- Each refusal leaves its line, with the time stamp that decided it.
for _, line in ipairs({ "mount: exe timestamp 5ca1ab1e is no build we have addresses for; nothing mounted",
                        "unmount: exe timestamp 5ca1ab1e is no build we have addresses for; nothing unmounted",
                        "scenario: exe timestamp 5ca1ab1e is no build we have addresses for; nothing added",
                        "place: exe timestamp 5ca1ab1e is no build we have addresses for; nothing moved" }) do
  assert(game.log():find(line .. "\n", 1, true), game.log())
end
