-- sandbox: --host incomplete --mod $ROOT/lua
-- A mod loader whose Lua wrapper lacks a function the module binds: the calls that go through
-- the module's Lua bridge say so; the others still work.
local q = require("quellix")
local in_game = require("in_game")
local unbound = "the module's Lua bridge is not bound (UE4SS.dll is not loaded or lacks a function it needs)"

local function expect(want, value, err)
  assert(value == nil and err == want, ("wanted %q, got %s, %s"):format(want, tostring(value), tostring(err)))
end

expect(unbound, q.open())
expect(unbound, q.worlds_known({ "Arena" }))
in_game(q, function()
  expect(unbound, q.mount({ "a.pak" }))
  expect(unbound, q.scenario_place({ list = 0x2000, code = "Q10" }))
  expect(unbound, q.stage_variant("\1\2"))
  assert(q.team_armor(true) == true)
end)
assert(game.pick(7) == game.classic_id())
