-- sandbox: --build unknown --mod $ROOT/lua
-- On a game build the module has no addresses for, the library hands on the module's refusals:
-- its reply texts without "error ".
local q = require("quellix")
local in_game = require("in_game")

local function expect(handler, request, value, err)
  local reply = quellix_map_call(handler, request)
  assert(reply:sub(1, 6) == "error ", reply)
  assert(value == nil and err == reply:sub(7), ("wanted %q, got %s, %s"):format(reply, tostring(value), tostring(err)))
end

-- The open says why, in the log's words.
local value, err = q.open()
assert(value == nil and err == "refused: exe timestamp 5ca1ab1e is no build we have addresses for; the RVAs would be wrong",
  tostring(err))
expect("quellix_worlds_known", "Arena\n", q.worlds_known({ "Arena" }))
local pak = game.paks_dir() .. "a.pak"
in_game(q, function()
  expect("quellix_mount_paks", pak .. "\n", q.mount({ pak }))
  expect("quellix_unmount_paks", pak .. "\n", q.unmount({ pak }))
  expect("quellix_scenario_add", "1000 2000 Q10 B40",
    q.scenario_add({ levels = 0x1000, list = 0x2000, code = "Q10", source = "B40" }))
  expect("quellix_scenario_place", "2000 Q10 1", q.scenario_place({ list = 0x2000, code = "Q10", index = 1 }))
end)
