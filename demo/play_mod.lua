-- Plays a mod the way the mod loader does, from its place in the game folder:
-- Mods\NAME\Scripts\main.lua beside the module, when Mods\NAME\enabled.txt is there.
-- Messages name the mod's files where the user keeps them (./run sandbox --mod DIR passes DIR as
-- QUELLIX_MOD_SOURCE), not the game folder's copy, which is gone once the run ends.
local name = assert(arg[1], "usage: play_mod.lua NAME")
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

-- A folder is there when renaming it to itself works; nothing moves.
if not os.rename(mod:sub(1, -2), mod:sub(1, -2)) then
  error(("no mod folder %s under %s"):format(name, shown_mods), 0)
end
if not exists(mod .. "enabled.txt") then
  error(("the mod %s is not enabled (no %s)"):format(name, shown("enabled.txt")), 0)
end

local main = shown("Scripts", "main.lua")
local file = io.open(mod .. "Scripts\\main.lua", "rb")
if not file then error(("the mod %s has no %s"):format(name, main), 0) end
local text = file:read("a")
file:close()

-- Lua cuts a long chunk name to its last 56 characters behind "..." in every message it makes;
-- the whole path is put back.
local cut = #main + 1 <= 60 and main or "..." .. main:sub(-56)
local function whole(message)
  message = tostring(message)
  local at = message:find(cut, 1, true)
  if at then message = message:sub(1, at - 1) .. main .. message:sub(at + #cut) end
  return message
end

local chunk, err = load(text, "@" .. main, "t")
if not chunk then error(whole(err), 0) end
local ok, failure = xpcall(chunk, function(message) return whole(message) end)
if not ok then error(failure, 0) end
