-- Engine threads resolving indexed names while the script rescans back to back: a world that is
-- in the pak folder before and after a rescan is never "not found" because a rescan is running.
local indexed = require("indexed")
local utoc = require("utoc")

local expected = {}
for c = 0, 9 do
  local paths = {}
  for w = 0, 39 do
    local name = string.format("World%02d_%02d", c, w)
    paths[#paths + 1] = "Maps/Set" .. c .. "/" .. name .. ".umap"
    paths[#paths + 1] = "Maps/Set" .. c .. "/" .. name .. ".uasset"
    expected[name] = "/Game/Maps/Set" .. c .. "/" .. name
  end
  utoc.write(game.paks_dir() .. string.format("pakchunk%02d.utoc", c), paths)
end

quellix_map_registry_open()
indexed()
assert(game.log():find("10 container(s) scanned, 400 world(s) known\n", 1, true), game.log())

local start = game.now()
game.lookups_start(expected, 8)
-- Each rescan waited for, so that each swaps a table in while the threads look up.
for _ = 1, 100 do
  quellix_map_registry_rescan()
  indexed()
end
local seen = game.lookups_stop()
local took = game.now() - start
print(string.format("100 rescans in %.3f s; %d lookups, %d misses, %d wrong", took, seen.lookups, seen.misses,
                    seen.wrong))
assert(seen.lookups > 0)
assert(seen.misses == 0, seen.misses .. " lookups found nothing")
assert(seen.wrong == 0, seen.wrong .. " lookups gave another path")

-- The lookups answered without a rescan running agree too, and the log holds every rescan's
-- lines whole and in order.
assert(game.lookup("world09_39") == "/Game/Maps/Set9/World09_39")
local _, rescans = game.log():gsub("pakchunk00%.utoc: 40 world%(s%) indexed\npakchunk01%.utoc", "")
assert(rescans == 101, rescans)

-- Rescans asked for while one runs are served together by the next scan: fewer scans than
-- asks, every scan's lines whole, and the table the same.
local mark = #game.log()
for _ = 1, 50 do quellix_map_registry_rescan() end
indexed()
local _, scans = game.log():sub(mark + 1):gsub("pakchunk00%.utoc: 40 world%(s%) indexed\npakchunk01%.utoc", "")
local _, summaries = game.log():sub(mark + 1):gsub("10 container%(s%) scanned, 400 world%(s%) known\n", "")
assert(scans >= 1 and scans < 50 and summaries == scans, scans .. " scans, " .. summaries .. " summaries")
assert(game.lookup("World05_05") == "/Game/Maps/Set5/World05_05")

-- The clock never goes back, and two readings in a row are close.
local a, b = game.now(), game.now()
assert(b >= a and b - a < 0.01)

-- Misuse is refused with a reason.
assert(not pcall(game.lookups_stop))
assert(not pcall(game.lookups_start, {}, 2))
assert(not pcall(game.lookups_start, expected, 0))
game.lookups_start({ Nowhere = "/Game/Nowhere", World00_00 = "/Game/Elsewhere/World00_00" }, 2)
assert(not pcall(game.lookups_start, expected, 1))
local until_time = game.now() + 0.2
while game.now() < until_time do end
seen = game.lookups_stop()
assert(seen.misses > 0 and seen.wrong > 0 and seen.misses + seen.wrong == seen.lookups)
