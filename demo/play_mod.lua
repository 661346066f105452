-- Plays a mod the way the mod loader does, from its place in the game folder:
-- Mods\NAME\Scripts\main.lua beside the module, when Mods\NAME\enabled.txt is there.
local name = assert(arg[1], "usage: play_mod.lua NAME")
local mod = game.module_dir() .. "Mods\\" .. name .. "\\"
local enabled = io.open(mod .. "enabled.txt", "rb")
if not enabled then error("the mod " .. name .. " is not enabled (no " .. mod .. "enabled.txt)") end
enabled:close()
dofile(mod .. "Scripts\\main.lua")
