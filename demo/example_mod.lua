-- QuellixExample: a mod for quellix_map_registry, every action of the quellix.lua library in turn.
--
-- Installed as UE4SS keeps mods: Mods\QuellixExample\Scripts\main.lua, with quellix.lua beside it
-- and Mods\QuellixExample\enabled.txt. Its content sits beside main.lua too: a pak
-- (QuellixRidge_P.pak with its .utoc and .ucas) with a world the game never shipped, mounted from
-- there, and variant.mglo. A piece that is missing is skipped with a line saying so.
--
-- In the stand-in game (./run demo) a `game` table stands in for what the mod finds in the real
-- game: the pak folder, the two engine addresses of the campaign, and the engine's own answers.

local here = debug.getinfo(1, "S").source:match("^@(.*[\\/])") or ""
package.path = here .. "?.lua;" .. package.path
local q = require("quellix")

-- In the game: fill these in to add the campaign scenario (README, "Finding the two campaign
-- addresses"): the full name of the levels DataTable and the class of the campaign list's holder.
local LEVELS_TABLE = nil -- for instance "/Game/Path/To/LevelsTable.LevelsTable"
local CAMPAIGN_LIST_CLASS = nil

local function show(title, ...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = tostring(values[i]) end
  print(("%-34s %s"):format(title, table.concat(values, ", ")))
end

local function read(path)
  local file = io.open(path, "rb")
  if not file then return nil end
  local bytes = file:read("a")
  file:close()
  return bytes
end

local function exists(path)
  local file = io.open(path, "rb")
  if file then file:close() end
  return file ~= nil
end

local function campaign_addresses()
  if game then return game.levels_table(), game.campaign_list() end
  if not (LEVELS_TABLE and CAMPAIGN_LIST_CLASS) then return nil end
  local levels, list = StaticFindObject(LEVELS_TABLE), FindFirstOf(CAMPAIGN_LIST_CLASS)
  if not (levels and levels:IsValid() and list and list:IsValid()) then return nil end
  return levels:GetAddress(), list:GetAddress()
end

-- 1. Open the world registry: the worlds of the game's containers become known to the engine.
show("open", q.open())
local known = q.worlds_known({ "Arena", "Canyon", "QuellixRidge" })
if known then
  show("worlds known", ("Arena=%s Canyon=%s QuellixRidge=%s"):format(known.Arena, known.Canyon, known.QuellixRidge))
end

-- 2. This mod's pak is mounted from the mod's own folder, where it ships: the engine finds its
-- container beside the .pak, and the module indexes that container's worlds.
local pak = here .. "QuellixRidge_P.pak"
local installed, why = exists(pak) and exists(here .. "QuellixRidge_P.utoc"), nil
if not installed then why = "no QuellixRidge_P.pak and .utoc beside main.lua" end
-- The variant's bytes are read here, off the game thread.
local variant = read(here .. "variant.mglo")

-- 3. to 6. change what the game's own threads read: the engine's paks, the campaign, the
-- simulation's code. They run on the game thread: q.on_game_thread queues this function with the
-- mod loader (a mod's main chunk runs elsewhere), and inside it every call runs at once and
-- returns its result. Nothing waits for it: the main chunk ends, and the game thread runs it at
-- its next tick.
q.on_game_thread(function()
  if installed then
    show("mount", q.mount({ pak }))
    known = q.worlds_known({ "QuellixRidge" })
    show("QuellixRidge known after the mount", known and known.QuellixRidge)
    if game then show("the engine resolves QuellixRidge", game.lookup("QuellixRidge")) end
  else
    show("mount", "skipped: " .. why)
  end

  -- 3. A campaign scenario Q10, cloned from B40, put in third in the campaign (the maps after it
  -- move down one; without insert it would swap places with the third map).
  local levels, list = campaign_addresses()
  if levels then
    show("scenario add Q10", q.scenario_add({ levels = levels, list = list, code = "Q10", source = "B40" }))
    show("scenario place Q10 at 2", q.scenario_place({ list = list, code = "Q10", index = 2, insert = true }))
    if game then show("campaign", table.concat(game.campaign(), " ")) end
  else
    show("scenario", "skipped: set LEVELS_TABLE and CAMPAIGN_LIST_CLASS at the top of main.lua")
  end

  -- 4. The next map load starts the Megalo engine, with this mod's variant.
  show("engine megalo", q.engine("megalo"))
  if variant then
    show("variant staged", q.stage_variant(variant))
    show("not a variant", q.stage_variant("\10\11"))
    if game then show("the simulation's variant name", game.variant_name()) end
  else
    show("variant", "skipped: no variant.mglo beside main.lua")
  end

  -- 5. Every Spartan wears Mk V Classic while the override is on.
  if game then show("armour pick before", ("0x%x"):format(game.pick(0x51))) end
  show("team armour on", q.team_armor(true))
  if game then show("armour pick with the override", ("0x%x"):format(game.pick(0x51))) end
  show("team armour off", q.team_armor(false))

  -- 6. What the module has done and sees now, in its own words.
  local status = q.status()
  if status then
    show("status: engine", status.engine)
    show("status: variant", status.variant and (status.variant.name .. ", " .. status.variant.size .. " bytes"))
    for _, p in ipairs(status.paks) do show("status: pak", ("%d world(s) from %s"):format(p.worlds, p.path)) end
    for _, s in ipairs(status.scenarios) do show("status: scenario", ("%s at %d"):format(s.code, s.index)) end
    for kind, line in pairs(status.refused) do show("status: last refused " .. kind, line) end
  end

  -- 7. Everything back: the scenario out of the campaign, the shipped engine, the default variant,
  -- the pak off (its world is forgotten at once).
  if levels then
    show("scenario remove Q10", q.scenario_remove({ levels = levels, list = list, code = "Q10" }))
    if game then show("campaign", table.concat(game.campaign(), " ")) end
  end
  show("engine shipped", q.engine("shipped"))
  if variant then show("variant unstaged", q.unstage_variant()) end
  if installed then
    show("unmount (unmounted, requested)", q.unmount({ pak }))
    known = q.worlds_known({ "QuellixRidge" })
    show("QuellixRidge known after the unmount", known and known.QuellixRidge)
  end

  if game then print("== map_registry.log\n" .. game.log()) end
end)
