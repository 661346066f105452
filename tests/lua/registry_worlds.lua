-- The registry from a script: containers in the pak folder, the open, the query through the
-- request files, and the engine resolving a world it never shipped.
local indexed = require("indexed")
local utoc = require("utoc")
local wait_for = require("wait_for")
utoc.write(game.paks_dir() .. "pakchunk90.utoc", { "Maps/Test/Arena.umap", "Maps/Test/Arena.uasset" })
utoc.write(game.paks_dir() .. "pakchunk91.utoc", { "Maps/Canyon/Canyon.umap" }, "../../../Engine/Content/")

local function query(request)
  local file = assert(io.open(game.module_dir() .. "world_request.txt", "wb"))
  file:write(request)
  file:close()
  quellix_worlds_known()
  file = assert(io.open(game.module_dir() .. "world_reply.txt", "rb"))
  local reply = file:read("a")
  file:close()
  return reply
end

assert(query("Arena\n") == "error the world index is not open")
assert(game.lookup("Arena") == nil)

quellix_map_registry_open()
indexed()
local log = game.log()
assert(log:find("exe: Steam CU4\n", 1, true), log)
assert(log:find("pakchunk90.utoc: 1 world(s) indexed\n", 1, true), log)
assert(log:find("2 container(s) scanned, 2 world(s) known\n", 1, true), log)
assert(log:find(": GetFirstPackageByName wrapped\n", 1, true), log)

local reply = query("arena\r\nCanyon\nB40\n")
assert(reply == "ok\narena 1\nCanyon 1\nB40 0\n", reply)
assert(game.lookup("ARENA") == "/Game/Maps/Test/Arena")
assert(game.lookup("Canyon") == "/Engine/Maps/Canyon/Canyon")
assert(game.lookup("B40") == "/Game/Levels/Halo1/Solo/B40/B40") -- the engine's own answer
assert(game.lookup("Nowhere") == nil)
-- The lookup's lines are written by the log writer, after the lookup returned.
wait_for(function()
  return game.log():find("Nowhere -> not a shipped package and not in any container\n", 1, true)
end, "the miss's line in the log")
assert(game.log():find("ARENA -> /Game/Maps/Test/Arena (container map)\n", 1, true), game.log())
