-- Pak mount and unmount from a script, the delegate states, and the whole chain: a pak whose
-- container holds a new world is mounted, the worlds are scanned again, and the engine resolves
-- the world through the module's wrap.
local indexed = require("indexed")
local utoc = require("utoc")
local paks = game.paks_dir()

local files = require("files")
local write = files.write

local function mount_through_file(request)
  write(game.module_dir() .. "mount_request.txt", request)
  quellix_mount_paks()
  local file = assert(io.open(game.module_dir() .. "mount_reply.txt", "rb"))
  local reply = file:read("a")
  file:close()
  return reply
end

quellix_map_registry_open()
indexed()
assert(game.lookup("Fresh") == nil)

write(paks .. "pakchunk95.pak", "pak")
utoc.write(paks .. "pakchunk95.utoc", { "Maps/Fresh/Fresh.umap" })
assert(game.lookup("Fresh") == nil, "not scanned yet")

local reply = mount_through_file(paks .. "pakchunk95.pak\r\n\r\n")
-- The reply comes before the worlds are indexed, and names the table that will hold them.
assert(reply:match("^ok 1 indexing table %d+$"), reply)
indexed()
assert(#game.mounted() == 1 and game.mounted()[1] == paks .. "pakchunk95.pak", game.mounted()[1])
assert(game.lookup("Fresh") == "/Game/Maps/Fresh/Fresh", tostring(game.lookup("Fresh")))
assert(game.log():find("mounted " .. paks .. "pakchunk95.pak\n", 1, true))

-- An unbound delegate fails the request, and the worlds are scanned again all the same.
write(paks .. "pakchunk96.pak", "pak")
utoc.write(paks .. "pakchunk96.utoc", { "Maps/Later/Later.umap" })
game.mount_delegate("unbound")
reply = quellix_map_call("quellix_mount_paks", paks .. "pakchunk96.pak\n")
assert(reply == "error MountPak is not bound", reply)
assert(game.log():find("mount: MountPak is not bound (0 mounted first)\n", 1, true))
assert(#game.mounted() == 1)
indexed()
assert(game.lookup("Later") == "/Game/Maps/Later/Later")

for _, state in ipairs({ "other", "no-object" }) do
  game.mount_delegate(state)
  reply = quellix_map_call("quellix_mount_paks", paks .. "pakchunk96.pak\n")
  local bound, expected, rest = reply:match("^error MountPak is bound to (%x+) %(expected (%x+)%)(.*)$")
  assert(bound and #bound == 16, reply)
  assert((bound == expected) == (state == "no-object"), reply)
  assert(rest == (state == "no-object" and " without an object" or ""), reply)
end
game.mount_delegate()
reply = quellix_map_call("quellix_mount_paks", paks .. "pakchunk96.pak\n")
assert(reply:match("^ok 1 indexing table %d+$"), reply)
assert(#game.mounted() == 2 and game.mounted()[2] == paks .. "pakchunk96.pak")

-- Unmount: what was mounted, and what was not.
game.unmount_delegate("unbound")
assert(quellix_map_call("quellix_unmount_paks", paks .. "pakchunk95.pak\n") == "error UnmountPak is not bound")
game.unmount_delegate("bound")
indexed()
reply = quellix_map_call("quellix_unmount_paks", paks .. "pakchunk95.pak\n" .. paks .. "nothing.pak\n\n")
assert(reply:match("^ok 1 2 indexing table %d+$"), reply)
-- Forgotten at once, before the table without it is built.
assert(game.lookup("Fresh") == nil, tostring(game.lookup("Fresh")))
assert(game.lookup("Later") == "/Game/Maps/Later/Later")
assert(#game.mounted() == 1 and game.mounted()[1] == paks .. "pakchunk96.pak")
-- The unmount's lines are written by the index worker, before the table it builds.
indexed()
local log = game.log()
assert(log:find("unmount " .. paks .. "pakchunk95.pak: unmounted\n", 1, true), log)
assert(log:find("unmount " .. paks .. "nothing.pak: was not mounted\n", 1, true), log)
assert(quellix_map_call("quellix_unmount_paks", "") == "ok 0 0")
assert(quellix_map_call("quellix_mount_paks", "\n\n"):match("^ok 0 indexing table %d+$"))
indexed()
assert(game.lookup("Fresh") == nil and game.lookup("Later") == "/Game/Maps/Later/Later")
