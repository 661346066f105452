-- sandbox: --mod $ROOT/lua
-- The mod sees what the module sees: q.status() after a script that mounts, stages, switches,
-- adds and places, compared with the stand-in's own view; the module's own reasons for a refused
-- variant and a refused engine switch; and unstaging, which gives the simulation back its name.
local q = require("quellix")
local in_game = require("in_game")
local indexed = require("indexed")
local utoc = require("utoc")
local here = debug.getinfo(1, "S").source:sub(2)
local data = here:gsub("tests\\lua\\[^\\]+$", "tests\\simulation\\data\\")
local paks = game.paks_dir()

local files = require("files")
local write = files.write

local smallest = assert(files.read(data .. "smallest.mglo"), data)
local scripted = assert(files.read(data .. "scripted.mglo"), data)

-- The status as the game thread reads it there and then.
local function status() return assert(in_game(q, q.status)) end

-- Off the game thread, what lives in engine memory is the game thread's last reading: none yet
-- in a fresh game, then the one the first call asked for at the next tick. What the module
-- keeps is read there and then.
local s = assert(q.status())
assert(s.build.known and s.build.name == "Steam CU4" and #s.build.timestamp == 8, s.build.timestamp)
assert(s.engine == nil and s.engine_detail == nil, tostring(s.engine))
game.wait_ticks(2)
s = assert(q.status())
assert(s.engine == "shipped", tostring(s.engine))

-- Nothing done yet.
s = status()
assert(s.build.known and s.build.name == "Steam CU4" and #s.build.timestamp == 8, s.build.timestamp)
assert(not s.registry.open and s.registry.reason == nil)
assert(s.engine == "shipped" and game.engine() == "shipped")
assert(s.variant == nil and s.armor == false and #s.paks == 0 and #s.scenarios == 0 and next(s.refused) == nil)

-- A script that does a bit of everything.
utoc.write(paks .. "pakchunk5-Windows.utoc", { "Maps/Test/Arena.umap" })
assert(q.open())
local pak = paks .. "QuellixRidge_P.pak"
write(pak, "pak")
utoc.write(paks .. "QuellixRidge_P.utoc", { "Mods/QuellixRidge/QuellixRidge.umap" })
local levels, list = game.levels_table(), game.campaign_list()
local refused_variant, refused_add
in_game(q, function()
  assert(q.mount({ pak }) == 1)
  assert(q.engine("megalo") == true)
  assert(q.stage_variant(smallest) == true)
  assert(q.team_armor(true) == true)
  assert(q.scenario_add({ levels = levels, list = list, code = "Q10", source = "B40" }) == "added")
  assert(q.scenario_place({ list = list, code = "Q10", index = 2 }) == 2)
  refused_variant = table.pack(q.stage_variant("\10\11"))
  refused_add = table.pack(q.scenario_add({ levels = levels, list = list, code = "Q11", source = "ZZZ" }))
end)
indexed()
-- The module's own reasons reach the mod.
assert(refused_variant[1] == false and refused_variant[2] == "out of data at bit 0, 32 bit(s) wanted",
  tostring(refused_variant[2]))
assert(refused_add[1] == nil and refused_add[2] == "no ZZZ row to clone")

s = status()
assert(s.registry.open and s.registry.worlds == 2 and s.registry.containers == 2 and not s.registry.full)
assert(s.registry.table >= 1 and s.registry.indexing == nil and s.registry.failed == nil, s.registry.table)
assert(#s.paks == 1 and s.paks[1].path == pak, s.paks[1] and s.paks[1].path)
assert(s.engine == "megalo" and game.engine() == "megalo")
assert(s.variant and s.variant.path == game.staged_variant(), s.variant and s.variant.path)
assert(s.variant.size == #smallest and s.variant.sha256:match("^%x+$") and #s.variant.sha256 == 64)
assert(s.variant.name == "quellix" and game.variant_name() == "quellix")
assert(s.armor == true)
assert(#s.scenarios == 1 and s.scenarios[1].code == "Q10" and s.scenarios[1].source == "B40")
assert(s.scenarios[1].index == 2 and game.campaign()[3] == "Q10")
assert(s.refused.variant == "megalo: out of data at bit 0, 32 bit(s) wanted", s.refused.variant)
assert(s.refused.scenario == "scenario Q11: no ZZZ row to clone", s.refused.scenario)
local first_digest = s.variant.sha256
-- Off the game thread: the module's own state at once, the engine and the index as last read.
local off = assert(q.status())
assert(off.armor == true and off.variant.sha256 == first_digest and #off.paks == 1)
assert(off.engine == "megalo" and off.scenarios[1].code == "Q10" and off.scenarios[1].index == 2)

-- The status follows what changes: another variant, the pak off, the scenario moved.
in_game(q, function()
  assert(q.stage_variant(scripted) == true)
  assert(select(2, q.unmount({ pak })) == 1)
  assert(q.scenario_place({ list = list, code = "Q10", index = 0 }) == 0)
  assert(q.team_armor(false) == true)
end)
s = status()
assert(s.variant.size == #scripted and s.variant.sha256 ~= first_digest)
assert(#s.paks == 0 and s.armor == false and s.scenarios[1].index == 0)

-- The engine switch reads the code back: a mixed state is reported, a refusal returned.
game.sim_write(0x55AF56, "48b8e013180008000000")  -- one site back to the shipped bytes
s = status()
assert(s.engine == "mixed" and s.engine_detail == "+55af56 48b8e013180008000000", s.engine_detail)
assert(s.engine_record == "built-in", tostring(s.engine_record))  -- CU4's own sites, one of them mixed
game.sim_write(0xF6DB, "909090909090")
in_game(q, function()
  local value, reason = q.engine("forge")
  assert(value == nil and reason == "megalo: refused, +f6db holds neither the CU4 bytes nor the patch "
    .. "(map load asks for the Megalo engine)", tostring(reason))
end)
s = status()
assert(s.engine == "unavailable" and s.engine_detail:find("^%+f6db holds neither"), s.engine_detail)
assert(s.engine_record == "none", tostring(s.engine_record))
game.sim_write(0xF6DB, "41b803000000")
in_game(q, function() assert(q.engine("shipped") == true) end)
assert(game.engine() == "shipped")

-- Unstaging gives the name field back the bytes it held before the first staging, byte for byte,
-- and removes the file; twice in a row, the second says there is nothing to unstage.
in_game(q, function()
  assert(q.unstage_variant() == true)
  assert(game.staged_variant() == nil and game.variant_name() == "")
end)
game.sim_write(0x152A7C0, "6f74686572000000")  -- the game's own name for its variant: "other"
local before = game.sim_bytes(0x152A7C0, 8)
in_game(q, function()
  assert(q.stage_variant(smallest) == true)
  assert(game.variant_name() == "quellix")
  assert(q.unstage_variant() == true)
  assert(game.sim_bytes(0x152A7C0, 8) == before, game.sim_bytes(0x152A7C0, 8))
  assert(game.staged_variant() == nil)
  assert(q.stage_variant(scripted) == true)
  assert(q.unstage_variant() == true)
  assert(game.sim_bytes(0x152A7C0, 8) == before)
  local value, reason = q.unstage_variant()
  assert(value == nil and reason == "nothing is staged", tostring(reason))
end)
assert(game.log():find("megalo: nothing to unstage; no variant is staged by this module\n", 1, true))
s = status()
assert(s.variant == nil)
