-- Plays a mod as a player would: usage play_mod.lua NAME [STEP...]. The game has started the mod
-- as the loader does (Mods\NAME\Scripts\main.lua, when Mods\NAME\enabled.txt is there or
-- Mods\mods.txt says "NAME : 1"); this script checks that it could, then takes each STEP in turn
-- and waits until the mod's work for it is done: a key of the Key table ("F5") is pressed,
-- "map:CODE" loads that map of the campaign and prints what the round loaded, "round" resets
-- the round. After each it waits a quarter of a second more, as a player would, so that a mod's
-- loops see the step, then prints what the game itself shows; at the end the module's log.
-- Messages name the mod's files where the user keeps them (./run sandbox --mod DIR passes DIR as
-- QUELLIX_MOD_SOURCE), not the game folder's copy, which is gone once the run ends.
local name = assert(arg[1], "usage: play_mod.lua NAME [STEP...]")
local mod = game.module_dir() .. "Mods\\" .. name .. "\\"

local source = os.getenv("QUELLIX_MOD_SOURCE")
local shown_mods, sep = game.module_dir() .. "Mods", "\\"
if source and source ~= "" then shown_mods, sep = source:gsub("[\\/]$", "") .. "/Mods", "/" end
local function shown(...) return table.concat({ shown_mods, name, ... }, sep) end

local function exists(path)
  local file = io.open(path, "rb")
  if file then file:close() end
  return file ~= nil
end

local function listed_on()
  local list = io.open(game.module_dir() .. "Mods\\mods.txt", "rb")
  if not list then return false end
  local text = list:read("a")
  list:close()
  for line in text:gmatch("[^\r\n]+") do
    local listed, flag = line:match("^%s*(.-)%s*:%s*(%d)%s*$")
    if listed == name and flag == "1" then return true end
  end
  return false
end

-- A folder is there when renaming it to itself works; nothing moves.
if not os.rename(mod:sub(1, -2), mod:sub(1, -2)) then
  error(("no mod folder %s under %s"):format(name, shown_mods), 0)
end
if not exists(mod .. "enabled.txt") and not listed_on() then
  error(("the mod %s is not enabled (no %s)"):format(name, shown("enabled.txt")), 0)
end
if not exists(mod .. "Scripts\\main.lua") then
  error(("the mod %s has no %s"):format(name, shown("Scripts", "main.lua")), 0)
end

local function what_the_game_shows()
  print(("== the game: campaign %s; engine %s; variant name \"%s\"; paks mounted %d; QuellixRidge resolves to %s")
    :format(table.concat(game.campaign(), " "), tostring(game.engine()), game.variant_name(), #game.mounted(),
      tostring(game.lookup("QuellixRidge"))))
end

game.wait_idle()
for i = 2, #arg do
  local step = arg[i]
  print("== " .. step)
  local code = step:match("^map:(.+)$")
  if code or step == "round" then
    local round, why
    if code then round, why = game.load_map(code) else round, why = game.round() end
    if round then
      print(("== map %s: world %s, engine %s, variant %s"):format(round.map, round.world, round.engine,
        round.variant and (round.variant .. " (" .. round.variant_size .. " bytes)") or "default"))
    else
      print("== the map did not load: " .. why)
    end
  else
    game.press_key(step)
  end
  game.wait_idle()
  game.wait_ticks(250)
  what_the_game_shows()
end
print("== map_registry.log\n" .. game.log())
