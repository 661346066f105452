-- The rescan export end to end in the stand-in game, beside its baseline: a game-sized pak
-- folder (100 containers, 300000 files, 3000 worlds) rescanned through quellix_map_registry_rescan
-- (listing, reading, walking, the table swap and the log lines), against reading just the
-- directory index bytes of the same containers from Lua in the same process. Rounds alternate
-- the two, so both see the same load; min and median of each are printed.
local utoc = require("utoc")

local containers, files_per_container, worlds_per_container = 100, 3000, 30
local rounds = tonumber(arg and arg[1]) or 15

local names = {}
for c = 0, containers - 1 do
  local paths = {}
  for f = 0, files_per_container - 1 do
    local world = f % (files_per_container // worlds_per_container) == 0
    paths[#paths + 1] = string.format("Content%d/Region%d/Set%d/Asset_%d_%d%s", c, f % 12, f % 7, c, f,
                                      world and ".umap" or (f % 2 == 1 and ".uasset" or ".uexp"))
  end
  table.sort(paths)
  names[#names + 1] = string.format("pakchunk%d-Windows.utoc", c)
  utoc.write(game.paks_dir() .. names[#names], paths)
end

quellix_map_registry_open()
assert(game.log():find(containers .. " container(s) scanned, " .. containers * worlds_per_container ..
                       " world(s) known\n", 1, true), game.log())

local index_bytes = 0
local function read_indexes()
  local total = 0
  for _, name in ipairs(names) do
    local file = assert(io.open(game.paks_dir() .. name, "rb"))
    file:seek("set", 144)
    total = total + #file:read("a")
    file:close()
  end
  index_bytes = total
end

local rescan_times, read_times = {}, {}
for _ = 1, rounds do
  local t0 = game.now()
  quellix_map_registry_rescan()
  local t1 = game.now()
  read_indexes()
  local t2 = game.now()
  rescan_times[#rescan_times + 1] = t1 - t0
  read_times[#read_times + 1] = t2 - t1
end

local function min_and_median(list)
  table.sort(list)
  return list[1], list[(#list + 1) // 2]
end
local rescan_min, rescan_median = min_and_median(rescan_times)
local read_min, read_median = min_and_median(read_times)
print(string.format("rescan export/raw index read (%d rounds, %.1f MiB of indexes): " ..
                    "min %.1f ms / %.1f ms = %.2fx, median %.1f ms / %.1f ms = %.2fx", rounds,
                    index_bytes / 1048576, rescan_min * 1e3, read_min * 1e3, rescan_min / read_min,
                    rescan_median * 1e3, read_median * 1e3, rescan_median / read_median))
