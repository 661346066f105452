-- The engine switch from a script: each mode's bytes at every site, a repeated call, a refusal.
local sites = {
  {0xF6DB, "41b803000000", "41b802000000"},
  {0x55AF56, "48b8e013180008000000", "48b8e013080008000000"},
  {0x55E8C7, "7431", "7434"},
  {0x45B1A3, "48b8e013180008000000", "48b8e013080008000000"},
  {0x2AD2E2, "7436", "eb36"},
  {0x3F8A8D, "488d9508500000488bcbe874693500", "c7850850000000500000b0010f1f00"},
  {0x209B5E, "7433", "742e"},
  {0xEF18, "0f850d050000", "660f1f440000"},
}
local engine_number = {[0] = "41b803000000", "41b801000000", "41b802000000"}
local lines = {
  [0] = "megalo: off: shipped bytes (8 sites)",
  "megalo: FORGE: the next map load starts the sandbox engine (8 sites)",
  "megalo: ON: the next map load starts the Megalo engine (8 sites)",
}
local exports = {[0] = quellix_megalo_off, quellix_forge_on, quellix_megalo_on}

local function check_sites(mode)
  for i, site in ipairs(sites) do
    local want = (i == 8 or mode ~= 0) and site[3] or site[2]
    if i == 1 then want = engine_number[mode] end
    local have = game.sim_bytes(site[1], #site[2] // 2)
    assert(have == want, string.format("mode %d site +%x: %s, wanted %s", mode, site[1], have, want))
  end
end

local function log_lines()
  local out = {}
  for line in game.log():gmatch("[^\n]+") do out[#out + 1] = line end
  return out
end

for _, site in ipairs(sites) do assert(game.sim_bytes(site[1], #site[2] // 2) == site[2]) end

local expected_log = {}
for _, mode in ipairs({2, 2, 1, 0, 0, 2}) do
  exports[mode]()
  check_sites(mode)
  expected_log[#expected_log + 1] = lines[mode]
end
assert(table.concat(log_lines(), "\n") == table.concat(expected_log, "\n"), game.log())

-- Site 0 asking for engine 4 refuses every mode; nothing is written.
game.sim_write(0xF6DB, "41b804000000")
quellix_megalo_off()
quellix_megalo_on()
local refusal = "megalo: refused, +f6db holds neither the CU4 bytes nor the patch (map load asks for the Megalo engine)"
local all = log_lines()
assert(all[#all] == refusal and all[#all - 1] == refusal, game.log())
assert(game.sim_bytes(0xF6DB, 6) == "41b804000000")
assert(game.sim_bytes(0x55E8C7, 2) == "7434", "the ON bytes stay")

-- Without the simulation.
assert(game.sim_unload())
quellix_forge_on()
all = log_lines()
assert(all[#all] == "megalo: the simulation DLL is not loaded", game.log())
