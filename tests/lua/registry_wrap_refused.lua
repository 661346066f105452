-- The asset registry's table of functions lies where it cannot be made writable: the open says
-- the entry was not wrapped, the index stays closed, and a later open wraps it.
local indexed = require("indexed")
local utoc = require("utoc")
utoc.write(game.paks_dir() .. "pakchunk90.utoc", { "Maps/Test/Arena.umap" })

game.asset_registry("wrap-refused")
quellix_map_registry_open()
indexed()
assert(game.log():find("GetFirstPackageByName NOT wrapped (slot changed?)\n", 1, true), game.log())
assert(quellix_map_call("quellix_worlds_known", "Arena") == "error the world index is not open")
assert(game.lookup("Arena") == nil)

game.asset_registry("up")
quellix_map_registry_open()
indexed()
assert(game.log():find("GetFirstPackageByName wrapped\n", 1, true), game.log())
assert(quellix_map_call("quellix_worlds_known", "Arena") == "ok\nArena 1\n")
assert(game.lookup("Arena") == "/Game/Maps/Test/Arena", game.lookup("Arena"))
