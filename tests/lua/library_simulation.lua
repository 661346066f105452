-- sandbox: --mod $ROOT/lua
-- The library's simulation functions: the engine switch by name, variant staging from bytes,
-- the armour override, and their refusals.
local q = require("quellix")
local in_game = require("in_game")
local here = debug.getinfo(1, "S").source:sub(2)
local data = here:gsub("tests\\lua\\[^\\]+$", "tests\\simulation\\data\\")

local files = require("files")
local function read(path) return assert(files.read(path), path) end

local function last_line()
  local last
  for line in game.log():gmatch("[^\n]+") do last = line end
  return last
end

in_game(q, function()
  -- Each engine name reaches its export: the log says which mode the sites now hold.
  for _, case in ipairs({
    { "megalo", "^megalo: ON:" },
    { "forge", "^megalo: FORGE:" },
    { "shipped", "^megalo: off:" },
  }) do
    assert(q.engine(case[1]) == true)
    assert(last_line():find(case[2]), case[1] .. ": " .. last_line())
  end
  for _, bad in ipairs({ "Megalo", "off", 1 }) do
    local value, err = q.engine(bad)
    assert(value == nil and err == ('unknown engine "%s" (megalo, forge or shipped)'):format(bad), err)
  end
  local value, err = q.engine()
  assert(value == nil and err:find("unknown engine", 1, true))

  -- Staging, into a profile of this run's own.
  local profile = os.getenv("TEMP") .. "\\quellix-library-" .. os.time() .. "-" .. math.random(1 << 30)
  assert(game.setenv("LOCALAPPDATA", profile))
  local staged = profile .. "\\Meteorite\\Saved\\BlamData\\HotReload\\quellix.mglo"
  local ok, failure = pcall(function()
    local variant = read(data .. "smallest.mglo")
    assert(q.stage_variant(variant) == true)
    assert(read(staged) == variant and game.variant_name() == "quellix")

    local scripted = read(data .. "scripted.mglo")
    assert(q.stage_variant(scripted) == true, "every byte value goes through the text form")
    assert(read(staged) == scripted)

    local staged_value, reason = q.stage_variant("\10\11")
    assert(staged_value == false and reason == "out of data at bit 0, 32 bit(s) wanted", tostring(reason))
    -- The refusal, its reason, and that the variant staged before stays.
    assert(game.log():find("failed validation; refusing to stage it (the default variant runs)\n"
      .. "megalo: out of data at bit 0, 32 bit(s) wanted\n"
      .. "megalo: the variant staged earlier stays staged; the next round reset loads it\n", 1, true), game.log())
    staged_value, reason = q.stage_variant(("\0"):rep(32769))
    assert(staged_value == false and reason == "the variant is 32769 bytes; the module takes at most 32768", reason)
    assert(read(staged) == scripted, "a refused variant leaves the staged one")

    staged_value, reason = q.stage_variant(42)
    assert(staged_value == nil and reason:find("not a string", 1, true))
  end)
  os.execute('rmdir /s /q "' .. profile .. '" >nul 2>&1')
  assert(ok, failure)

  -- The armour override.
  local classic = game.classic_id()
  local own = game.pick(7)
  assert(own ~= classic)
  assert(q.team_armor(true) == true)
  assert(game.pick(7) == classic)
  assert(q.team_armor(false) == true)
  assert(game.pick(7) == own)
  for _, bad in ipairs({ "on", 1 }) do
    value, err = q.team_armor(bad)
    assert(value == nil and err:find("takes true or false", 1, true), err)
  end
  value, err = q.team_armor()
  assert(value == nil and err:find("takes true or false", 1, true))
  assert(game.pick(7) == own)
end)
