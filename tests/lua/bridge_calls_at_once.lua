-- Mods on the game thread and on the mod loader's async threads may call quellix_map_call at the
-- same moment, the very first call included: each call gets its reply, one call at a time (the
-- request and the reply pass through one channel), and none is dropped without a word.
local replies = game.at_once("quellix_map_call", 8, "quellix_worlds_known", "Arena")
assert(#replies == 8)
for i, reply in ipairs(replies) do
  assert(reply == "error the world index is not open", i .. ": " .. tostring(reply) .. "\n" .. game.log())
end
assert(not game.log():find("map call:", 1, true), game.log())

-- The same once the registry is open and answers with worlds.
local utoc = require("utoc")
utoc.write(game.paks_dir() .. "pakchunk1.utoc", { "Maps/Test/Arena.umap" })
quellix_map_registry_open()
replies = game.at_once("quellix_map_call", 8, "quellix_worlds_known", "Arena\nNowhere")
for i, reply in ipairs(replies) do
  assert(reply == quellix_map_call("quellix_worlds_known", "Arena\nNowhere"), i .. ": " .. tostring(reply))
end
