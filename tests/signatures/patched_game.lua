-- A game update in the stand-in: run with --build patched, and with or without the records file
-- that quellix-signatures made from the Steam stand-in beside the module (./run test signatures).
--   served RECORD [moved]: every action works on the patched build, and the status names the
--   record; with moved, the simulation is the moved build, served by its own record
--   refused: without the file, the build is refused as any unknown one
--   write PATH: the running build's executable as a file, and its entry points on standard output
local q = require("quellix")
local in_game = require("in_game")
local utoc = require("utoc")
local indexed = require("indexed")
local mode, extra, simulation = arg[1], arg[2], arg[3]

-- The module matches the records on a thread of its own from its load on: the status says so
-- until it has ended, however loaded the machine is.
local function status_after_matching()
  local status = assert(q.status())
  for _ = 1, 10000 do
    if not status.build.matching then return status end
    game.wait_ticks(1)
    status = assert(q.status())
  end
  error("the build records were still being matched")
end

local function write(path, bytes)
  local file = assert(io.open(path, "wb"))
  file:write(bytes)
  file:close()
end

if mode == "write" then
  game.write_executable(extra)
  for name, rva in pairs(game.entry_points()) do print(("  %-24s 0x%x"):format(name, rva)) end
  return
end

if mode == "refused" then
  local status = status_after_matching()
  assert(status.build.known == false and status.build.record == nil, status.build.timestamp)
  local open, why = q.open()
  assert(open == nil and why:find("is no build we have addresses for", 1, true), why)
  local mounted, err = in_game(q, function() return q.mount({ "x.pak" }) end)
  assert(mounted == nil and err:find("not one QUELLIX knows", 1, true), err)
  print("refused as an unknown build")
  return
end

assert(mode == "served", "usage: patched_game.lua served RECORD | refused | write PATH")
local status = status_after_matching()
assert(status.build.known, "the patched build is not served")
assert(status.build.record == extra, ("record %s, wanted %s"):format(tostring(status.build.record), extra))
print("record " .. status.build.record .. " " .. status.build.name)
assert(q.open())
assert(game.log():find('is served by the record "' .. status.build.name .. '" of ' .. extra, 1, true), game.log())
assert(game.log():find("has no built-in record; the records file is matched on a thread of the module's own", 1, true),
       game.log())
if simulation == "moved" then
  assert(game.sim_offsets().switch_site_0 ~= 0xF6DB, "the simulation is CU4's")
end

local paks = game.paks_dir()
write(paks .. "pakchunk95.pak", "pak")
utoc.write(paks .. "pakchunk95.utoc", { "Maps/Fresh/Fresh.umap" })
local levels, list = tonumber(game.levels_table(), 16), tonumber(game.campaign_list(), 16)

in_game(q, function() assert(q.mount({ paks .. "pakchunk95.pak" }) == 1) end)
indexed()  -- the pak's worlds are indexed on the module's own thread after the mount
in_game(q, function()
  assert(q.worlds_known({ "Fresh" }).Fresh == true)
  assert(game.lookup("Fresh"), "the engine resolves the new world")
  assert(q.scenario_add({ levels = levels, list = list, code = "Q10", source = "B40" }) == "added")
  assert(q.scenario_place({ list = list, code = "Q10", index = 2 }) == 2)
  assert(game.campaign()[3] == "Q10")
  assert(q.engine("megalo") == true)
  assert(q.stage_variant(io.open(game.module_dir() .. "variant.mglo", "rb"):read("a")) == true)
  assert(q.team_armor(true) == true)
  assert(game.pick(0x51) == game.classic_id(), "the armour hook forces the classic variant")
  assert(q.team_armor(false) == true)
  local unmounted = q.unmount({ paks .. "pakchunk95.pak" })
  assert(unmounted == 1, tostring(unmounted))
end)
status = assert(in_game(q, q.status))
local simulation_record = simulation == "moved" and "^quellix_builds%.txt:%d+$" or "^built%-in$"
assert(tostring(status.engine_record):find(simulation_record), tostring(status.engine_record))
assert(status.engine == "megalo" and status.variant and #status.scenarios == 1 and #status.paks == 0)
if simulation == "moved" then
  local served = 'megalo: the simulation is served by the record "Moved simulation" of quellix_builds.txt:'
  assert(game.log():find(served, 1, true), game.log())
end
local which = simulation and " (" .. simulation .. ")" or ""
print("served: open, mount, unmount, add, place, engine, staging, armour" .. which)
