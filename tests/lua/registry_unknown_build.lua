-- sandbox: --build unknown
-- An unknown build: the open refuses before any engine address is used; the query and the log
-- keep working.
quellix_map_registry_open()
assert(game.log() == "refused: exe timestamp 5ca1ab1e is no build we have addresses for; the RVAs would be wrong\n",
  game.log())
local file = assert(io.open(game.module_dir() .. "world_request.txt", "wb"))
file:write("Arena\n")
file:close()
quellix_worlds_known()
file = assert(io.open(game.module_dir() .. "world_reply.txt", "rb"))
assert(file:read("a") == "error the world index is not open")
file:close()
