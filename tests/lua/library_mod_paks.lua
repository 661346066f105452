-- sandbox: --mod $ROOT/lua
-- Paks mounted from anywhere are indexed: a pak shipped in a mod's own folder becomes known by
-- its short name at the mount, stays known across rescans, and is forgotten at the unmount, at
-- once; one whose world collides with a shipped one loses to it. A pak of the pak folder is
-- forgotten at its unmount too, and known again once mounted again.
local q = require("quellix")
local in_game = require("in_game")
local indexed = require("indexed")
local utoc = require("utoc")
local paks = game.paks_dir()

local write = require("files").write

utoc.write(paks .. "pakchunk0-Windows.utoc", { "Maps/Test/Arena.umap" })
write(paks .. "pakchunk9-Windows.pak", "pak")
utoc.write(paks .. "pakchunk9-Windows.utoc", { "Maps/Nine/Ninth.umap" })
assert(q.open())
indexed()

local mod = game.module_dir() .. "Mods\\MyMod\\Paks\\"
os.execute('mkdir "' .. mod .. '" >nul 2>&1')
local pak = mod .. "MyMod_P.pak"
write(pak, "pak")
-- Its own world, and one whose package the game already ships (the pak folder's wins).
utoc.write(mod .. "MyMod_P.utoc", { "Mods/MyMod/Canyon.umap", "Maps/Test/Arena.umap" })
local bare = mod .. "Bare_P.pak"
write(bare, "pak")

local known = assert(q.worlds_known({ "Canyon" }))
assert(known.Canyon == false)
in_game(q, function()
  assert(q.mount({ pak, bare }) == 2)
end)
indexed()
-- Engine threads look it up all the while it is mounted, rescans included.
game.lookups_start({ Canyon = "/Game/Mods/MyMod/Canyon" }, 4)
assert(q.worlds_known({ "Canyon" }).Canyon == true)
assert(game.lookup("Canyon") == "/Game/Mods/MyMod/Canyon")
assert(game.lookup("Arena") == "/Game/Maps/Test/Arena", "the shipped world wins")
for _ = 1, 3 do
  assert(q.rescan())
  indexed()
  assert(q.worlds_known({ "Canyon" }).Canyon == true, "forgotten by a rescan")
end
local status = assert(q.status())
assert(#status.paks == 2 and status.paks[1].path == pak and status.paks[1].worlds == 1, status.paks[1].worlds)
assert(status.paks[2].path == bare and status.paks[2].worlds == 0)
local seen = game.lookups_stop()
assert(seen.misses == 0 and seen.wrong == 0, seen.misses .. " misses, " .. seen.wrong .. " wrong")
assert(game.log():find("mounted " .. bare .. " (no .utoc beside it: its worlds are not indexed)\n", 1, true))

in_game(q, function()
  assert(q.unmount({ pak }) == 1)
end)
assert(q.worlds_known({ "Canyon" }).Canyon == false, "still known after the unmount")
assert(game.lookup("Canyon") == nil)
assert(q.rescan())
indexed()
assert(q.worlds_known({ "Canyon" }).Canyon == false)

-- The pak folder's own: forgotten while unmounted, though its container stays in the folder.
local nine = paks .. "pakchunk9-Windows.pak"
in_game(q, function() assert(q.mount({ nine }) == 1) end)  -- the game mounts its paks at start
indexed()
assert(q.worlds_known({ "Ninth" }).Ninth == true)
in_game(q, function() assert(q.unmount({ nine }) == 1) end)
assert(q.worlds_known({ "Ninth" }).Ninth == false)
assert(q.rescan())
indexed()
assert(q.worlds_known({ "Ninth" }).Ninth == false, "a rescan brought it back while unmounted")
in_game(q, function() assert(q.mount({ nine }) == 1) end)
indexed()
assert(q.worlds_known({ "Ninth" }).Ninth == true)
