-- What the game thread pays for a live mount, in the stand-in game over a big game's pak folder
-- (./run sandbox --mod lua --paks DIR, DIR written by big_game_folder), with 8 engine threads
-- looking worlds up the whole time. Each round, in turn:
--   mount       q.mount of a mod's pak on the game thread: the time from the library's call to
--               its return there, and the time until its callback says the worlds are known
--   unmount     the same for q.unmount
--   as before   q.mount with the game thread then waiting until the pak's worlds are indexed, as
--               every mount did while the rescan ran on the thread that mounted: the same work,
--               the rescan now on the module's worker
-- Then q.status() on the game thread (and from the main chunk) with 3,000 containers in the folder and
-- 300 paks mounted, beside the same with the big folder alone.
-- Arguments: a label for the folder, the number of rounds (default 60: 30 of each kind of mount).
local q = require("quellix")
local utoc = require("utoc")
local write = require("files").write
local wait_for = require("wait_for")

local label = arg and arg[1] or "folder"
local rounds = tonumber(arg and arg[2]) or 60
local paks = game.paks_dir()

local expected, sampled = {}, 0
for line in io.lines(paks .. "bench_worlds.txt") do
  local name, package = line:match("^(%S+) (%S+)$")
  expected[name] = package
  sampled = sampled + 1
end
local containers = 0
for _ in io.lines(paks .. "bench_indexes.txt") do containers = containers + 1 end

-- Runs fn on the game thread and waits for it from the main chunk.
local function on_game_thread(fn)
  local finished
  assert(q.on_game_thread(function() fn(); finished = true end) == "pending")
  wait_for(function() return finished end, "the game thread")
end

local opened
assert(q.open(function(ok, err) opened = { ok, err } end))
wait_for(function() return opened end, "the open's callback")
assert(opened[1], opened[2])
game.lookups_start(expected, 8)

-- The mod's pak and its container: 40 files, two of them worlds.
local mods = game.module_dir() .. "Mods\\Bench\\"
game.make_folder(mods)
local pak = mods .. "BenchMod_P.pak"
write(pak, "pak")
local function write_mod(round)
  local paths = {}
  for f = 0, 39 do
    paths[#paths + 1] = string.format("Mods/Bench%d/%s", round,
      f < 2 and string.format("L_BenchArena%d_%d.umap", round, f) or string.format("SM_Rock_%06d.uasset", f))
  end
  utoc.write(mods .. "BenchMod_P.utoc", paths)
end

local times = { mount = {}, ["known after"] = {}, unmount = {}, ["unmount known"] = {}, ["as before"] = {} }
local function timed_mount(round, wait_inline)
  write_mod(round)
  local started, returned, known_at, result
  on_game_thread(function()
    started = game.now()
    result = q.mount({ pak }, function(n, err)
      assert(n == 1, err)
      known_at = game.now()
    end)
    if wait_inline then
      -- As before: the game thread does not go on until the worlds are known.
      repeat until not quellix_map_call("quellix_status", "registry"):find(" indexing ", 1, true)
    end
    returned = game.now()
  end)
  assert(result == 1, tostring(result))
  wait_for(function() return known_at end, "the mount's callback")
  local world = string.format("L_BenchArena%d_0", round)
  assert(q.worlds_known({ world })[world] == true, world .. " unknown once the callback came")
  return returned - started, known_at - started
end

local function timed_unmount(round)
  local started, returned, known_at
  on_game_thread(function()
    started = game.now()
    assert(q.unmount({ pak }, function() known_at = game.now() end) == 1)
    returned = game.now()
    local world = string.format("L_BenchArena%d_0", round)
    assert(game.lookup(world) == nil, "an unmounted pak's world resolved")
  end)
  wait_for(function() return known_at end, "the unmount's callback")
  return returned - started, known_at - started
end

for round = 1, rounds do
  local inline = round % 2 == 0
  local mount_time, known = timed_mount(round, inline)
  if inline then
    table.insert(times["as before"], mount_time)
  else
    table.insert(times.mount, mount_time)
    table.insert(times["known after"], known)
  end
  local unmount_time, unmount_known = timed_unmount(round)
  table.insert(times.unmount, unmount_time)
  table.insert(times["unmount known"], unmount_known)
end
local seen = game.lookups_stop()

local function stats(list)
  table.sort(list)
  return list[1], list[(#list + 1) // 2], list[math.min(#list, math.ceil(#list * 0.95))]
end
local before_min, before_median, before_p95 = stats(times["as before"])
print(string.format("%s: %d containers, %d rounds, times on the game thread unless said", label, containers, rounds))
for _, name in ipairs({ "mount", "known after", "unmount", "unmount known", "as before" }) do
  local low, middle, p95 = stats(times[name])
  print(string.format("  %-14s min %7.3f ms  median %7.3f ms  p95 %7.3f ms   vs as before: median %.3fx p95 %.3fx",
                      name, low * 1e3, middle * 1e3, p95 * 1e3, middle / before_median, p95 / before_p95))
end
print("    (known after: from the call until the callback, on a later game-thread tick; as before: the mount")
print("     with the game thread waiting for the worlds, as when the rescan ran on it)")
print(string.format("  lookups during the mounts (%d worlds, 8 threads): %d, misses %d, wrong %d", sampled,
                    seen.lookups, seen.misses, seen.wrong))
assert(seen.misses == 0 and seen.wrong == 0, "lookups went wrong during the mounts")
local _, median_mount, p95_mount = stats(times.mount)
print(string.format("  the game thread's time in a mount: median %.3f ms (at most 1), p95 %.3f ms (at most 2): %s",
                    median_mount * 1e3, p95_mount * 1e3,
                    (median_mount <= 0.001 and p95_mount <= 0.002) and "met" or "NOT met"))

-- The status with the big folder alone and no pak mounted: the baseline of the status below.
-- Read on the game thread, where a mod reads it every frame: from the main chunk the time is
-- also the stand-in's switching between the Lua threads of one state (every few hundred
-- instructions) and the game thread's own reading that each such call asks for.
local function status_times_now(check)
  local whole, reply, elsewhere = {}, {}, {}
  on_game_thread(function()
    for _ = 1, 50 do
      local r = game.now()
      quellix_map_call("quellix_status", "")
      reply[#reply + 1] = game.now() - r
      local t = game.now()
      local s = assert(q.status())
      whole[#whole + 1] = game.now() - t
      if check then check(s) end
    end
  end)
  for _ = 1, 50 do
    local t = game.now()
    assert(q.status())
    elsewhere[#elsewhere + 1] = game.now() - t
  end
  return whole, reply, elsewhere
end
local base_whole, base_reply, base_elsewhere = status_times_now()

-- The status with 3,000 containers and 300 paks mounted.
local many = game.module_dir() .. "Mods\\Many\\"
game.make_folder(many)
local total = containers
local n = 0
while total < 3000 do
  n = n + 1
  -- Assets without worlds: the big folder's worlds and the paks' leave little room in the table.
  utoc.write(paks .. string.format("zz_small_%04d.utoc", n), { string.format("Props/Small%d/SM_Small%d.uasset", n, n) })
  total = total + 1
end
local list = {}
for i = 1, 300 do
  local path = string.format("%sMany_%03d_P.pak", many, i)
  write(path, "pak")
  utoc.write(string.format("%sMany_%03d_P.utoc", many, i), { string.format("Mods/Many%d/ManyWorld%d.umap", i, i) })
  list[#list + 1] = path
end
-- In six requests of 50 (one request carries at most 16,383 bytes).
local mounted_many = {}
on_game_thread(function()
  for first = 1, 300, 50 do
    local batch = table.move(list, first, first + 49, 1, {})
    assert(q.mount(batch, function(count, err) mounted_many[#mounted_many + 1] = { count, err } end) == 50)
  end
end)
wait_for(function() return #mounted_many == 6 end, "300 paks indexed")
for _, m in ipairs(mounted_many) do assert(m[1] == 50, m[2]) end
local status_times, raw_times, elsewhere_times = status_times_now(function(s)
  assert(#s.paks == 300 and s.paks[300].worlds == 1 and s.registry.containers == total + 300,
         #s.paks .. " paks, " .. tostring(s.paks[300] and s.paks[300].worlds) .. " worlds in the last, "
         .. s.registry.containers .. " containers")
end)
local status_min, status_median = stats(status_times)
local raw_min, raw_median = stats(raw_times)
local base_min, base_median = stats(base_whole)
local base_raw_min, base_raw_median = stats(base_reply)
print(string.format("  q.status() on the game thread at %d containers and 300 paks: min %.3f ms median %.3f ms (at most 1: %s)   "
                    .. "vs at %d containers and no pak (min %.3f, median %.3f ms): min %.2fx median %.2fx",
                    total + 300, status_min * 1e3, status_median * 1e3, status_median <= 0.001 and "met" or "NOT met",
                    containers, base_min * 1e3, base_median * 1e3, status_min / base_min, status_median / base_median))
print(string.format("    the reply alone (quellix_map_call): min %.3f ms median %.3f ms   vs at %d containers and no pak: "
                    .. "min %.2fx median %.2fx", raw_min * 1e3, raw_median * 1e3, containers,
                    raw_min / base_raw_min, raw_median / base_raw_median))
local away_min, away_median = stats(elsewhere_times)
local base_away_min, base_away_median = stats(base_elsewhere)
print(string.format("    from the main chunk (the stand-in's thread switching included): min %.3f ms median %.3f ms   "
                    .. "vs at %d containers and no pak: min %.3f ms median %.3f ms", away_min * 1e3, away_median * 1e3,
                    containers, base_away_min * 1e3, base_away_median * 1e3))
