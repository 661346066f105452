-- An example mod for quellix_map_registry: every export, step by step.
--
-- In the game, UE4SS loads this script and the mod loads the module's exports as Lua functions
-- (see the README). In the stand-in game (./run demo, ./run sandbox) they are already globals,
-- and the `game` table stands in for what a real mod finds through UE4SS: the folders, the
-- addresses of the levels table and the campaign list, and the game's own answers.

local function show(title, value)
  print("== " .. title)
  print(tostring(value))
end

local function copy(from, to)
  local source = assert(io.open(from, "rb"))
  local target = assert(io.open(to, "wb"))
  target:write(source:read("a"))
  source:close()
  target:close()
end

local here = game.module_dir()   -- where the module, this mod's files and map_registry.log live
local paks = game.paks_dir()     -- ...\Meteorite\Content\Paks\

-- 1. Index the worlds of the game's containers and teach the asset registry to resolve them.
quellix_map_registry_open()
show("worlds known", quellix_map_call("quellix_worlds_known", "Arena\nCanyon\nQuellixRidge\n"))
show("the engine resolves Arena", game.lookup("Arena"))

-- 2. Install this mod's pak into the pak folder and mount it live; its world becomes known.
copy(here .. "QuellixRidge_P.utoc", paks .. "QuellixRidge_P.utoc")
copy(here .. "QuellixRidge_P.pak", paks .. "QuellixRidge_P.pak")
show("mount", quellix_map_call("quellix_mount_paks", paks .. "QuellixRidge_P.pak\n"))
show("worlds known after the mount", quellix_map_call("quellix_worlds_known", "QuellixRidge\n"))
show("the engine resolves QuellixRidge", game.lookup("QuellixRidge"))

-- 3. A new campaign scenario Q10, cloned from B40, placed third in the campaign.
local levels, campaign = game.levels_table(), game.campaign_list()
show("scenario add", quellix_map_call("quellix_scenario_add", ("%s %s Q10 B40"):format(levels, campaign)))
show("scenario place", quellix_map_call("quellix_scenario_place", ("%s Q10 2"):format(campaign)))
show("campaign", table.concat(game.campaign(), " "))

-- 4. The next map load starts the Megalo engine, with our variant.
quellix_megalo_on()
quellix_megalo_variant()  -- stages variant.mglo from beside the module
local file = assert(io.open(here .. "variant.mglo", "rb"))
local hex = file:read("a"):gsub(".", function(c) return ("%02x"):format(c:byte()) end)
file:close()
show("variant staged from hex text", quellix_megalo_variant_hex(hex))
show("variant refused (not a variant)", quellix_megalo_variant_hex("0a0b"))
show("the simulation's variant name", game.variant_name())

-- 5. Every Spartan wears Mk V Classic while the override is on.
show("armour pick before", ("0x%x"):format(game.pick(0x51)))
quellix_team_armor_on()
show("armour pick with the override", ("0x%x"):format(game.pick(0x51)))
quellix_team_armor_off()
show("armour pick after", ("0x%x"):format(game.pick(0x51)))

-- 6. Back to the shipped engine; the mod's pak comes off again.
quellix_forge_on()
quellix_megalo_off()
show("unmount", quellix_map_call("quellix_unmount_paks", paks .. "QuellixRidge_P.pak\n"))
quellix_map_registry_rescan()

show("map_registry.log", game.log())
