-- Mods on the game thread and on the mod loader's async threads may open the registry at the
-- same moment: it is opened once and the engine's lookup wrapped once (a second wrap would save
-- the wrapper as the engine's own lookup, and the first unknown name would recurse until the
-- stack runs out); every other call is told it is already open.
local utoc = require("utoc")
local indexed = require("indexed")

utoc.write(game.paks_dir() .. "pakchunk1.utoc", { "Maps/Test/Arena.umap", "Maps/Test/Arena.uasset" })

local function count(text, pattern)
  local _, n = text:gsub(pattern, "")
  return n
end

game.at_once("quellix_map_registry_open", 8)
indexed()
local log = game.log()
assert(count(log, "GetFirstPackageByName wrapped\n") == 1, log)
assert(count(log, "NOT wrapped") == 0, log)
assert(count(log, "already open\n") == 7, log)
assert(count(log, "1 container%(s%) scanned, 1 world%(s%) known\n") == 1, log)
assert(game.lookup("Arena") == "/Game/Maps/Test/Arena")
assert(game.lookup("Nowhere") == nil)

-- Rescans asked for at the same moment run one after another, each whole; those asked for while
-- one runs are served together by the next.
game.at_once("quellix_map_registry_rescan", 4)
indexed()
log = game.log()
local scans = count(log, "pakchunk1%.utoc: 1 world%(s%) indexed\n1 container%(s%) scanned, 1 world%(s%) known\n")
assert(scans >= 2 and scans <= 5 and scans == count(log, "1 container%(s%) scanned"), log)
assert(game.lookup("arena") == "/Game/Maps/Test/Arena")
