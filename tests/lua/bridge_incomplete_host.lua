-- sandbox: --host incomplete
-- A host wrapper that lacks one of its 21 names: both Lua exports give no value at all, for
-- the life of the process, while the other exports work.
assert(select("#", quellix_map_call("quellix_worlds_known", "")) == 0)
assert(select("#", quellix_megalo_variant_hex("0a0b")) == 0)
assert(select("#", quellix_map_call("quellix_worlds_known", "")) == 0)
quellix_map_registry_open()
assert(game.log():find("GetFirstPackageByName wrapped", 1, true), game.log())
