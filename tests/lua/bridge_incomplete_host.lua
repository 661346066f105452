-- sandbox: --host incomplete
-- A host wrapper that lacks one of its 21 names: both Lua exports give no value at all, for
-- the life of the process, while the other exports work.
assert(select("#", quellix_map_call("quellix_worlds_known", "")) == 0)
assert(select("#", quellix_megalo_variant_hex("0a0b")) == 0)
assert(select("#", quellix_map_call("quellix_worlds_known", "")) == 0)
quellix_map_registry_open()
assert(game.log():find("GetFirstPackageByName wrapped", 1, true), game.log())
-- The log says why, once.
local line = "lua bridge: UE4SS.dll lacks ?fuse_pair@Table@Lua@LuaMadeSimple@RC@@QEAAXXZ; "
  .. "quellix_map_call and quellix_megalo_variant_hex answer nothing\n"
local first = game.log():find(line, 1, true)
assert(first and not game.log():find(line, first + 1, true), game.log())
