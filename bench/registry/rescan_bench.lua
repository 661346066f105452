-- How long until a live mount's worlds are known, in the stand-in game: quellix_map_registry_rescan
-- over a big game's pak folder (./run sandbox --paks DIR, DIR written by big_game_folder), from the
-- call until the index worker has published the table it asked for: listing, reading, walking, the
-- table swap and the log lines.
-- Each round, in an order that turns from round to round so that all see the same load:
--   full      every container's time changed first, so the rescan reads them all, as a first scan does
--   added     a mod's small pak written, then the rescan
--   rewritten the same pak rewritten at the same size, then the rescan
--   removed   the pak deleted, then the rescan
--   raw read  only reading the header and directory index bytes of every container from Lua
-- Engine threads look worlds up the whole time: no answer may be missing or wrong.
-- Arguments: a label for the folder, and the number of rounds (default 15).
local utoc = require("utoc")

local label = arg and arg[1] or "folder"
local rounds = tonumber(arg and arg[2]) or 15
local paks = game.paks_dir()

local places = {}
for line in io.lines(paks .. "bench_indexes.txt") do
  local name, offset, size = line:match("^(%S+) (%d+) (%d+)$")
  places[#places + 1] = { name = name, offset = tonumber(offset), size = tonumber(size) }
end
local expected, sampled = {}, 0
for line in io.lines(paks .. "bench_worlds.txt") do
  local name, package = line:match("^(%S+) (%S+)$")
  expected[name] = package
  sampled = sampled + 1
end

-- The mod's pak: 40 files, two of them worlds; variants 1 to 9 have the same size.
local mod = paks .. "Mod_P.utoc"
local function write_mod(variant)
  local paths = {}
  for f = 0, 39 do
    paths[#paths + 1] = string.format("Mods/Arena%d/%s", variant,
                                      f < 2 and string.format("L_ModArena%d_%d.umap", variant, f)
                                            or string.format("SM_Rock_Cliff_%06d.uasset", f))
  end
  utoc.write(mod, paths)
end

-- Returns once no table asked for is still being built (the registry line says "indexing" until then).
local function until_indexed()
  repeat until not quellix_map_call("quellix_status", "registry"):find(" indexing ", 1, true)
end

quellix_map_registry_open()
until_indexed()
local opened = game.log()
assert(opened:find(#places .. " container(s) scanned", 1, true), opened)
game.lookups_start(expected, 8)

local function rescan()
  local t = game.now()
  quellix_map_registry_rescan()
  until_indexed()
  return game.now() - t
end

local index_bytes = 0
local function raw_read()
  local t = game.now()
  local total = 0
  for _, p in ipairs(places) do
    local file = assert(io.open(paks .. p.name, "rb"))
    total = total + #file:read(144)
    file:seek("set", p.offset)
    total = total + #file:read(p.size)
    file:close()
  end
  index_bytes = total
  return game.now() - t
end

local age = 7200
local variant = 1
local steps = {
  full = function()
    age = age + 1
    for _, p in ipairs(places) do assert(game.age_file(paks .. p.name, age)) end
    return rescan()
  end,
  added = function()
    os.remove(mod)
    rescan()
    write_mod(variant)
    return rescan()
  end,
  rewritten = function()
    variant = variant % 9 + 1
    write_mod(variant)
    return rescan()
  end,
  removed = function()
    os.remove(mod)
    return rescan()
  end,
  ["raw read"] = raw_read,
}
local order = { "full", "added", "rewritten", "removed", "raw read" }
local times = {}
for _, name in ipairs(order) do times[name] = {} end

steps.full()  -- warm: every container read once and kept
for round = 1, rounds do
  for k = 0, #order - 1 do
    -- "rewritten" and "removed" need the pak "added" wrote; they keep their place after it.
    local name = order[(k + round) % #order + 1]
    if name == "rewritten" or name == "removed" then
      local present = io.open(mod, "rb")
      if present then present:close() else write_mod(variant); rescan() end
    end
    local list = times[name]
    list[#list + 1] = steps[name]()
  end
end
local seen = game.lookups_stop()

local function min_and_median(list)
  table.sort(list)
  return list[1], list[(#list + 1) // 2]
end
local full_min, full_median = min_and_median(times.full)
local raw_min, raw_median = min_and_median(times["raw read"])
print(string.format("%s: %d containers, %.1f MiB of headers and indexes, %d rounds", label, #places,
                    index_bytes / 1048576, rounds))
for _, name in ipairs(order) do
  local low, middle = min_and_median(times[name])
  print(string.format("  %-10s min %7.2f ms  median %7.2f ms   vs full: min %.3fx median %.3fx   vs raw read: min %.3fx median %.3fx",
                      name, low * 1e3, middle * 1e3, low / full_min, middle / full_median, low / raw_min,
                      middle / raw_median))
end
print(string.format("  lookups during the rescans (%d worlds, 8 threads): %d, misses %d, wrong %d", sampled,
                    seen.lookups, seen.misses, seen.wrong))
assert(seen.misses == 0 and seen.wrong == 0, "lookups went wrong during the rescans")
