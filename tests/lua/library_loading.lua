-- sandbox: --mod $ROOT/lua
-- How the library reaches the module: a path the mod sets, the copy beside the library, and the
-- exports as globals when package.loadlib is not there. A module it cannot load is a reason,
-- returned by every function, never a raised error.
-- It takes package.loadlib and an export away to see what the library does then.
-- luacheck: globals package quellix_megalo_on
local function fresh_library()
  package.loaded.quellix = nil
  return require("quellix")
end

local in_game = require("in_game")
local q = fresh_library()
q.dll = game.module_dir() .. "no_such_module.dll"
local calls = {
  function() return q.open() end,
  function() return q.rescan() end,
  function() return q.worlds_known({ "Arena" }) end,
  function() return q.mount({ "a.pak" }) end,
  function() return q.unmount({ "a.pak" }) end,
  function() return q.scenario_add({ levels = 1, list = 2, code = "Q10", source = "B40" }) end,
  function() return q.scenario_place({ list = 2, code = "Q10" }) end,
  function() return q.engine("megalo") end,
  function() return q.stage_variant("\1") end,
  function() return q.team_armor(true) end,
}
in_game(q, function()
  for i, f in ipairs(calls) do
    local ok, value, err = pcall(f)
    assert(ok, "call " .. i .. " raised: " .. tostring(value))
    assert(value == nil and err:find("cannot load quellix_map_call from " .. q.dll, 1, true), i .. ": " .. tostring(err))
  end
end)
assert(game.log() == "", "the module was never called: " .. game.log())

-- Pointed at the module itself, it loads.
q.dll = game.module_dir() .. "quellix_map_registry.dll"
assert(q.open() == true, "an index with no world yet is open")
assert(game.log() ~= "")

-- Without package.loadlib, the exports a loader left as globals serve.
local loadlib = package.loadlib
package.loadlib = nil
q = fresh_library()
assert(in_game(q, function() return q.engine("megalo") end) == true)
assert(game.log():find("megalo: ON:", 1, true))

-- Without either, the reason.
local saved = quellix_megalo_on
quellix_megalo_on = nil
q = fresh_library()
local value, err = in_game(q, function() return q.engine("megalo") end)
assert(value == nil and err == "package.loadlib is not available to load quellix_map_registry.dll", tostring(err))
quellix_megalo_on, package.loadlib = saved, loadlib
