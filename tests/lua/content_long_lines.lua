-- Request lines are whole or refused: a pak path longer than the engine's string is refused as
-- a whole, no piece of it handed to the engine, and the world query never answers a name that
-- was not a whole line of its request.
local indexed = require("indexed")
local paks = game.paks_dir()
local utoc = require("utoc")

local function new_log(since) return game.log():sub(since + 1) end

-- Mount one real pak, so that a piece of a long line that named it would unmount it.
local pak = paks .. "pakchunk7-Windows.pak"
local file = assert(io.open(pak, "wb"))
file:write("pak")
file:close()
assert(quellix_map_call("quellix_mount_paks", pak .. "\n") == "ok 1")

for _, length in ipairs({ 1002, 4002, 16002 }) do
  local mark = #game.log()
  local line = string.rep("p", length - #pak) .. pak
  assert(#line == length)
  assert(quellix_map_call("quellix_unmount_paks", line .. "\n") == "ok 0 1", length)
  local want = ("unmount: line 1 is %d %s long; a pak path holds at most 511 characters; not unmounted\n")
    :format(length, length < 2048 and "characters" or "bytes")
  assert(new_log(mark) == want, new_log(mark))
  assert(#game.mounted() == 1, "a piece reached the engine")
  mark = #game.log()
  local reply = quellix_map_call("quellix_mount_paks", line .. "\n")
  assert(reply == "error " .. want:match("^unmount: (.-); not unmounted\n$"), reply)
  assert(new_log(mark):find("(0 mounted first)\n", 1, true), new_log(mark))
  assert(#game.mounted() == 1, "a piece was mounted")
end
-- 511 filler bytes and then the mounted pak's path: one line, not that pak.
assert(quellix_map_call("quellix_unmount_paks", string.rep("f", 511) .. pak .. "\n") == "ok 0 1")
assert(#game.mounted() == 1)
assert(quellix_map_call("quellix_unmount_paks", pak .. "\n") == "ok 1 1")

-- The world query: a long line is left out with a line in the log; its tail is no name.
utoc.write(paks .. "pakchunk5-Windows.utoc", { "Maps/Test/Arena.umap" })
quellix_map_registry_open()
indexed()
local mark = #game.log()
local reply = quellix_map_call("quellix_worlds_known", string.rep("a", 159) .. "Arena\nArena\n")
assert(reply == "ok\nArena 1\n", reply)
assert(new_log(mark) == "world query: line 1 is longer than 127 bytes; not looked up\n", new_log(mark))
