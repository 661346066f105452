-- Variant staging from a script: variant.mglo beside the module lands, byte for byte, in the
-- variant directory under a temporary LOCALAPPDATA, and the simulation's name field says "quellix".
local here = debug.getinfo(1, "S").source:sub(2)
local data = here:gsub("tests\\lua\\[^\\]+$", "tests\\simulation\\data\\")

local files = require("files")
local read = files.read
local write = files.write

local smallest = assert(read(data .. "smallest.mglo"), data)
local scripted = assert(read(data .. "scripted.mglo"), data)
local variant_file = game.module_dir() .. "variant.mglo"

local profile = os.getenv("TEMP") .. "\\quellix-staging-" .. os.time() .. "-" .. math.random(1 << 30)
assert(game.setenv("LOCALAPPDATA", profile))
local staged = profile .. "\\Meteorite\\Saved\\BlamData\\HotReload\\quellix.mglo"

local function last_line()
  local last
  for line in game.log():gmatch("[^\n]+") do last = line end
  return last
end

-- The log's last lines, joined by line feeds.
local function last_lines(n)
  local lines = {}
  for line in game.log():gmatch("[^\n]+") do lines[#lines + 1] = line end
  return table.concat(lines, "\n", #lines - n + 1, #lines)
end
local stays = "megalo: the variant staged earlier stays staged; the next round reset loads it"

local ok, failure = pcall(function()
  assert(game.variant_name() == "")
  write(variant_file, smallest)
  quellix_megalo_variant()
  assert(read(staged) == smallest, "the staged file holds the variant's bytes")
  assert(game.variant_name() == "quellix")
  assert(last_line() == "megalo: " .. staged .. " installed; the next round reset loads it", game.log())

  -- Refused variants write nothing; the log says why, as quellix-variant check would, and that
  -- the variant staged before is the one the next round loads.
  local refusal = "megalo: the variant failed validation; refusing to stage it (the default variant runs)"
  local cases = {
    { smallest .. "\0", "megalo: 11 bit(s) left after the variant" },
    { "", "megalo: out of data at bit 0, 32 bit(s) wanted" },
    { string.rep("\0", 32768), "megalo: 32768 bytes; the simulation reads at most 0x5000" },
  }
  for _, c in ipairs(cases) do
    write(variant_file, c[1])
    quellix_megalo_variant()
    assert(last_lines(3) == refusal .. "\n" .. c[2] .. "\n" .. stays, #c[1] .. ": " .. game.log())
    assert(read(staged) == smallest)
  end
  write(variant_file, string.rep("\0", 32769))
  quellix_megalo_variant()
  assert(last_lines(2) == "megalo: " .. variant_file .. " is too large; refusing to stage it (the default variant runs)\n"
    .. stays, game.log())
  -- Through the hexadecimal export, whose script also learns of the refusal.
  assert(quellix_megalo_variant_hex("00") == false)
  assert(last_lines(3) == refusal .. "\nmegalo: out of data at bit 0, 32 bit(s) wanted\n" .. stays, game.log())
  assert(quellix_megalo_variant_hex("0") == nil)
  assert(last_line() == "megalo: the variant's hexadecimal text has an odd number of characters; nothing is staged")

  -- The simulation's own texts name the directory.
  game.sim_texts(profile .. "\\own\\", "Variants")
  write(variant_file, scripted)
  quellix_megalo_variant()
  assert(read(profile .. "\\own\\Variants\\quellix.mglo") == scripted)
  assert(read(staged) == smallest)
  game.sim_texts(profile .. "\\bad\1", "")
  write(variant_file, smallest)
  quellix_megalo_variant()
  assert(last_line() == "megalo: " .. staged .. " installed; the next round reset loads it", game.log())

  -- No profile and no data root.
  game.sim_texts("", "")
  game.setenv("LOCALAPPDATA", nil)
  quellix_megalo_variant()
  -- Where the simulation looks cannot be told: nothing is claimed to stay staged.
  assert(last_line() == "megalo: no variant directory (LOCALAPPDATA unset); the default variant runs", game.log())
  game.setenv("LOCALAPPDATA", "C:\\" .. string.rep("l", 300))
  quellix_megalo_variant()
  assert(last_line() == "megalo: the variant directory would be longer than 259 characters; the default variant runs",
    game.log())
end)
os.remove(variant_file)
os.execute('rmdir /s /q "' .. profile .. '" >nul 2>&1')
assert(ok, failure)
