-- sandbox: --mod $ROOT/lua
-- Answers of the simulation functions that are true: every file staged is unstaged, wherever it
-- was staged; the status names a staged variant by its title, and parses whatever bytes the
-- simulation's variant name holds, showing them escaped; q.team_armor answers the refusal.
local q = require("quellix")
local in_game = require("in_game")
local files = require("files")
local here = debug.getinfo(1, "S").source:sub(2)
local data = here:gsub("tests\\lua\\[^\\]+$", "tests\\simulation\\data\\")
local scripted = assert(files.read(data .. "scripted.mglo"))

-- The variant with a title: its UTF-16 units go in before the zero that ends the (empty) title,
-- at bit 679, after the fixed header and the two stamps with their empty texts.
local function titled(bytes, title)
  local bits = {}
  for i = 1, #bytes do
    local b = bytes:byte(i)
    for k = 7, 0, -1 do bits[#bits + 1] = (b >> k) & 1 end
  end
  local units = {}
  for _, c in utf8.codes(title) do
    if c >= 0x10000 then
      units[#units + 1] = 0xD800 + ((c - 0x10000) >> 10)
      units[#units + 1] = 0xDC00 + ((c - 0x10000) & 0x3FF)
    else
      units[#units + 1] = c
    end
  end
  local at = 679
  for _, u in ipairs(units) do
    for k = 15, 0, -1 do
      table.insert(bits, at + 1, (u >> k) & 1)
      at = at + 1
    end
  end
  local out = {}
  for i = 1, #bits, 8 do
    local b = 0
    for k = 0, 7 do b = (b << 1) | (bits[i + k] or 0) end
    out[#out + 1] = string.char(b)
  end
  return table.concat(out)
end
local title = "Ridge Slayer \u{41a}\u{43e}\u{440}\u{43e}\u{43b}\u{44c} \u{1F3AE}"
local valid = titled(scripted, title)
assert(q.check_variant(valid) == true)

local NAME_FIELD = 0x152A7C0
local raw, status

-- Staged in one variant folder, then in another: unstaging takes back both.
local first, second = game.module_dir() .. "first\\", game.module_dir() .. "second\\"
in_game(q, function()
  game.sim_texts(first, "Variants")
  assert(q.stage_variant(valid) == true)
  game.sim_texts(second, "Variants")
  assert(q.stage_variant(valid) == true)
end)
assert(files.read(first .. "Variants\\quellix.mglo") and files.read(second .. "Variants\\quellix.mglo"))
status = assert(q.status())
assert(status.variant.path == second .. "Variants\\quellix.mglo", status.variant.path)
assert(status.variant.name == "quellix" and status.variant.title == title, tostring(status.variant.title))

-- Whatever bytes the simulation's name field holds, the status parses, and shows them escaped.
for from = 1, 255, 7 do
  local bytes = {}
  for b = from, math.min(from + 6, 255) do bytes[#bytes + 1] = ("%02x"):format(b) end
  while #bytes < 8 do bytes[#bytes + 1] = "00" end
  game.sim_write(NAME_FIELD, table.concat(bytes))
  raw = quellix_map_call("quellix_status", "")
  assert(utf8.len(raw), "not UTF-8 with name bytes from " .. from)
  -- Read on the game thread, where the engine line is read too.
  status = assert(in_game(q, q.status))
  assert(status.variant and status.variant.path == second .. "Variants\\quellix.mglo", "variant lost at " .. from)
  assert(status.engine and status.build and status.armor == false, "a line lost at " .. from)
  assert(status.variant.name and status.variant.name:match("^[!-~]+$"), status.variant.name)
  local shown = status.variant.name:gsub("\\x(%x%x)", function(h) return string.char(tonumber(h, 16)) end)
  assert(shown == game.variant_name(), ("%q"):format(status.variant.name))
end
game.sim_write(NAME_FIELD, "7175656c6c697800")

in_game(q, function() assert(q.unstage_variant() == true) end)
assert(files.read(first .. "Variants\\quellix.mglo") == nil, "the first staged file stayed")
assert(files.read(second .. "Variants\\quellix.mglo") == nil, "the second staged file stayed")
assert(q.status().refusals.variant == nil)

-- The armour override refused: the reason comes back, as the log and the status say it.
assert(game.sim_unload())
in_game(q, function()
  local on, why = q.team_armor(true)
  assert(on == nil and why == "team armour: the simulation DLL is not loaded", tostring(why))
  assert(q.team_armor(false) == true)
end)
