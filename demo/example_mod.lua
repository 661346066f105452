-- QuellixExample: a mod for quellix_map_registry, written as a mod for the game is written.
--
-- Installed as UE4SS keeps mods: Mods\QuellixExample\Scripts\main.lua, with quellix.lua beside it
-- and Mods\QuellixExample\enabled.txt. Its content sits beside main.lua too: a pak
-- (QuellixRidge_P.pak with its .utoc and .ucas) holding the world of the campaign scenario Q10
-- it adds, and variant.mglo. A piece that is missing is skipped with a line saying so.
--
-- At start it opens the world registry. F5 adds its content: the pak mounted from the mod's
-- folder, the scenario Q10 (a clone of B40) put in third in the campaign, the Megalo engine with its
-- variant, every Spartan in Mk V Classic. F6 takes it all back. When a map starts (the game
-- calls the player's ClientRestart), a hook prints what the module sees; an async loop polls the
-- status until the next map load starts the Megalo engine.

local here = debug.getinfo(1, "S").source:match("^@(.*[\\/])") or ""
package.path = here .. "?.lua;" .. package.path
local q = require("quellix")

-- The campaign's two engine objects (README, "Finding the two campaign addresses"): the full
-- name of the levels DataTable and the class of the campaign list's holder. These are the
-- stand-in game's; find your game's once and put them here.
local LEVELS_TABLE = "/Game/Data/Levels/DT_CampaignLevels.DT_CampaignLevels"
local CAMPAIGN_LIST_CLASS = "CampaignDefinition"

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

-- At start, off the game thread: the world registry opened, the files of this mod looked at and
-- read. The open returns at once; the module indexes the game's worlds on a thread of its own
-- and calls back, on the game thread, once they are known.
show("open", q.open(function(open, err)
  local known = open and q.worlds_known({ "Arena", "Canyon", "QuellixRidge" })
  if known then
    show("worlds known", ("Arena=%s Canyon=%s QuellixRidge=%s"):format(known.Arena, known.Canyon, known.QuellixRidge))
  else
    show("worlds", "not indexed: " .. tostring(err))
  end
end))
local pak = here .. "QuellixRidge_P.pak"
local installed = exists(pak) and exists(here .. "QuellixRidge_P.utoc")
local variant = read(here .. "variant.mglo")

local function campaign_addresses()
  local levels, holder = StaticFindObject(LEVELS_TABLE), FindFirstOf(CAMPAIGN_LIST_CLASS)
  if not (levels:IsValid() and holder:IsValid()) then return nil end
  return levels:GetAddress(), holder:GetAddress()
end

-- The result of a queued call, printed when it arrives.
local function shown(title) return function(...) show(title, ...) end end

-- F5: everything this mod adds. A key bind runs on the loader's input thread, so each call is
-- queued for the game thread, in this order, and hands its result to the function given last.
RegisterKeyBind(Key.F5, function()
  if installed then
    q.mount({ pak }, function(mounted, err)
      show("mount", mounted, err)
      local now = q.worlds_known({ "QuellixRidge" })
      show("QuellixRidge known after the mount", now and now.QuellixRidge)
    end)
  else
    show("mount", "skipped: no QuellixRidge_P.pak and .utoc beside main.lua")
  end
  local levels, list = campaign_addresses()
  if levels then
    q.scenario_add({ levels = levels, list = list, code = "Q10", source = "B40" }, shown("scenario add Q10"))
    -- Put in third: the maps after it move down one (without insert it would swap places).
    q.scenario_place({ list = list, code = "Q10", index = 2, insert = true }, shown("scenario place Q10 at 2"))
  else
    show("scenario", "skipped: set LEVELS_TABLE and CAMPAIGN_LIST_CLASS at the top of main.lua")
  end
  if variant then
    q.stage_variant(variant, shown("variant staged"))
    q.stage_variant("\10\11", shown("not a variant"))
  else
    show("variant", "skipped: no variant.mglo beside main.lua")
  end
  q.engine("megalo", shown("engine megalo"))
  q.team_armor(true, shown("team armour on"))
end)

-- F6: everything back: the scenario out of the campaign, the shipped engine, the default
-- variant, the pak off (its worlds are forgotten at once).
RegisterKeyBind(Key.F6, function()
  local levels, list = campaign_addresses()
  if levels then q.scenario_remove({ levels = levels, list = list, code = "Q10" }, shown("scenario remove Q10")) end
  q.team_armor(false, shown("team armour off"))
  q.engine("shipped", shown("engine shipped"))
  if variant then q.unstage_variant(shown("variant unstaged")) end
  if installed then
    q.unmount({ pak }, function(...)
      show("unmount (unmounted, requested)", ...)
      local now = q.worlds_known({ "QuellixRidge" })
      show("QuellixRidge known after the unmount", now and now.QuellixRidge)
    end)
  end
end)

-- A map starts: what the module has done and sees, in its own words. The hook runs on the game
-- thread, where the status is read there and then.
RegisterHook("/Script/Engine.PlayerController:ClientRestart", function()
  local status = q.status()
  if not status then return end
  show("status: engine", status.engine)
  show("status: variant", status.variant and (status.variant.name .. ", " .. status.variant.size .. " bytes"))
  for _, p in ipairs(status.paks) do show("status: pak", ("%d world(s) from %s"):format(p.worlds, p.path)) end
  for _, s in ipairs(status.scenarios) do show("status: scenario", ("%s at %d"):format(s.code, s.index)) end
  for kind, line in pairs(status.refused) do show("status: last refused " .. kind, line) end
end)

-- Until F5 has switched the engine, an async loop looks at the status. Off the game thread the
-- library reads what the module keeps, and the engine as the game thread last read it.
LoopAsync(100, function()
  local status = q.status()
  if not (status and status.engine == "megalo") then return false end
  show("ready", "the next map load starts the Megalo engine" ..
    (status.variant and (" with the variant " .. status.variant.name) or ""))
  return true
end)
