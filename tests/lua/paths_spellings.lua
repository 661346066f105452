-- sandbox: --mod $ROOT/lua
-- Every spelling Windows accepts of one pak is one pak: to the engine, the world table, the
-- status and the unmount. Names Windows opens as devices are refused with the reason, as paks
-- and as containers, and nothing hangs on them. After every step, the worlds known are those a
-- fresh scan of what the engine has mounted gives.
local q = require("quellix")
local in_game = require("in_game")
local indexed = require("indexed")
local utoc = require("utoc")
local write = require("files").write

local paks = game.paks_dir()
local here = game.module_dir()  -- the game's current folder
local mods = here .. "Mods\\Spell\\"
assert(game.make_folder(mods))

-- Containers named as devices, written in the \\?\ form, which makes the file of that name.
local devices = { "COM1", "aux", "NUL", "Lpt9", "con", "COM\u{B9}", "PRN.x" }
for i, name in ipairs(devices) do
  utoc.write("\\\\?\\" .. paks .. name .. ".utoc", { ("Maps/Device%d/Device%d.umap"):format(i, i) })
end
utoc.write(paks .. "pakchunk0-Windows.utoc", { "Maps/Test/Arena.umap" })
write(mods .. "Ridge.pak", "pak")
utoc.write(mods .. "Ridge.utoc", { "Mods/Ridge/Ridge.umap" })

local function known(name) return assert(q.worlds_known({ name }))[name] end

-- What a fresh scan of what the engine has mounted gives: Arena from the pak folder, Ridge while
-- its pak is mounted; never a device's world.
local function check(step)
  indexed()  -- the worlds are indexed on the module's own thread: the table each call asked for
  local mounted = game.mounted()
  assert(#mounted <= 1, step .. ": the engine holds " .. #mounted .. " spellings of one pak")
  local ridge = #mounted == 1
  assert(known("Arena") == true, step)
  assert(known("Ridge") == ridge, step .. ": Ridge known " .. tostring(known("Ridge")) .. ", mounted " .. tostring(ridge))
  for i = 1, #devices do assert(known("Device" .. i) == false, step .. ": a device's world") end
  local status = assert(q.status())
  assert(#status.paks == #mounted, step .. ": the status lists " .. #status.paks .. " paks")
  if ridge then
    -- Whole and with backslashes; letter case as the mod wrote it (the file system folds it).
    assert(mounted[1]:lower() == (mods .. "Ridge.pak"):lower(), step .. ": the engine got " .. mounted[1])
    assert(status.paks[1].path == mounted[1] and status.paks[1].worlds == 1, step .. ": " .. status.paks[1].path)
  end
  -- A rescan finds the same.
  assert(q.rescan())
  indexed()
  assert(known("Ridge") == ridge, step .. " (rescanned)")
end

assert(q.open())
indexed()
local log = game.log()
for _, name in ipairs(devices) do
  assert(log:find(name .. ".utoc: not read: its name is a reserved device name", 1, true), name .. "\n" .. log)
end
check("open")

local pak = mods .. "Ridge.pak"
local spellings = {
  pak,
  (pak:gsub("\\", "/")),
  "\\\\?\\" .. pak,
  "\\\\.\\" .. pak,
  "//./" .. (pak:gsub("\\", "/")),
  pak .. ".",
  pak .. ". . .",
  pak .. "  ",
  mods .. "..\\Spell\\.\\Ridge.pak",
  mods .. "..\\..\\Mods\\\\Spell//Ridge.pak",
  pak:upper(),
  pak:lower(),
  "Mods\\Spell\\Ridge.pak",                     -- relative to the game's current folder
  "../Win64/Mods/Spell/Ridge.pak",
  pak:sub(3),                                    -- rooted on the current drive
}

-- Each call on the game thread, each check from here once the index has what the call asked for.
do
  for i, spelling in ipairs(spellings) do
    local step = ("mount %q"):format(spelling)
    local mounted, notes = in_game(q, function() return q.mount({ spelling }) end)
    assert(mounted == 1 and notes == nil, step .. ": " .. tostring(mounted) .. " " .. tostring(notes))
    check(step)
    -- Mounted again under another spelling: said so, not mounted twice.
    local other = spellings[i % #spellings + 1]
    mounted, notes = in_game(q, function() return q.mount({ other }) end)
    assert(mounted == 0 and notes and notes[1]:lower() == (pak .. " is mounted already; not mounted again"):lower(),
      step .. " then " .. other .. ": " .. tostring(mounted) .. " " .. tostring(notes and notes[1]))
    check(step .. " twice")
    -- Unmounted under yet another.
    local third = spellings[(i + 6) % #spellings + 1]
    local unmounted, requested = in_game(q, function() return q.unmount({ third }) end)
    assert(unmounted == 1 and requested == 1, ("%s, unmount %q: %s %s"):format(step, third, tostring(unmounted),
      tostring(requested)))
    check(step .. ", unmount " .. third)
  end
end

-- Names that are no file the engine can open: refused before the engine is asked, with why.
local refused = {
  { mods .. "COM1.pak", "COM1.pak is the reserved device name COM1" },
  { mods .. "aux.PAK", "aux.PAK is the reserved device name aux" },
  { mods .. "nul", "nul is the reserved device name nul" },
  { mods .. "LPT\u{B2}.pak", "LPT\u{B2}.pak is the reserved device name LPT\u{B2}" },
  { mods .. "Con .pak", "Con .pak is the reserved device name Con" },
  { "\\\\?\\" .. mods .. "COM9.pak", "COM9.pak is the reserved device name COM9" },
  { "\\\\.\\" .. mods .. "prn.pak", "prn.pak is the reserved device name prn" },
  { "COM3", "COM3 is the reserved device name COM3" },
  { "\\\\.\\COM1", "\\\\.\\COM1 names a device, not a file on a drive or a share" },
  { "\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive0 names a device" },
  { "\\\\?\\" .. pak .. ".", "names a file that the path without \\\\?\\ does not reach" },
  { "\\\\?\\" .. mods .. "..\\Spell\\Ridge.pak", "names a file that the path without \\\\?\\ does not reach" },
}
in_game(q, function()
  for _, case in ipairs(refused) do
    local before = assert(q.status()).refusals.mount
    local started = game.now()
    local mounted, err = q.mount({ case[1] })
    assert(game.now() - started < 10, case[1] .. " took " .. (game.now() - started) .. " s")
    assert(mounted == nil and err:find(case[2], 1, true), case[1] .. ": " .. tostring(err))
    assert(#game.mounted() == 0, case[1] .. " reached the engine")
    local after = assert(q.status()).refusals.mount
    assert(after and after.call == "quellix_mount_paks" and after.text:find(case[2], 1, true), case[1])
    assert(not before or after.sequence > before.sequence, "the refusal's number did not grow")
    -- Unmount takes none of them as a pak either.
    local unmounted, requested = q.unmount({ case[1] })
    assert(unmounted == 0 and requested == 1, case[1])
  end
end)
check("device names refused")

local why = "its container's mount point ../../../Meteorite/Plugins/X/Content/ lies outside the content roots"
in_game(q, function()
  -- A pak that is not there: the engine refuses it, and the module says why.
  local mounted, err = q.mount({ mods .. "Missing.pak" })
  assert(mounted == nil and err:find("^the engine refused " .. mods:gsub("%p", "%%%0") .. "Missing%.pak: .+%(error 2%)$"), err)
  -- A success clears the refusal of its kind.
  assert(q.status().refusals.mount)
  assert(q.mount({ pak }) == 1)
  assert(q.status().refusals.mount == nil, "a mount succeeded after the refusal")
  assert(q.unmount({ pak }) == 1)

end)

-- A pak whose container is mounted outside the content roots mounts, and says why it gives no
-- world once the scan after the mount has read its container (the game thread never does): in
-- the mount's callback, the status and the log, never in the reply that comes before the scan.
write(mods .. "Plugin.pak", "pak")
utoc.write(mods .. "Plugin.utoc", { "Maps/Plug.umap", "Maps/In.umap" }, "../../../Meteorite/Plugins/X/Content/")
local called
in_game(q, function()
  local mounted, notes = q.mount({ mods .. "Plugin.pak" }, function(...) called = table.pack(...) end)
  assert(mounted == 1 and notes == nil, tostring(notes and notes[1]))
end)
for _ = 1, 5000 do
  if called then break end
  game.wait_ticks(1)
end
assert(called and called[1] == 1, "the mount's callback")
local notes = called[2]
assert(notes and #notes == 1 and notes[1]:find(mods .. "Plugin.pak: " .. why, 1, true), tostring(notes and notes[1]))
assert(notes[1]:find("none of its 2 world(s) is indexed", 1, true), notes[1])
local status = assert(q.status())
assert(#status.paks == 1 and status.paks[1].worlds == 0 and status.paks[1].note:find(why, 1, true))
-- The scan's line, once: a later scan that finds the same says nothing more.
local line = "Plugin.utoc: " .. why
indexed()
assert(select(2, game.log():gsub(line:gsub("%p", "%%%0"), "")) == 1, "the note's log line")
assert(q.rescan() == true)
indexed()
assert(select(2, game.log():gsub(line:gsub("%p", "%%%0"), "")) == 1, "the note's log line after a rescan")
in_game(q, function() assert(q.unmount({ mods .. "Plugin.pak" }) == 1) end)
check("end")
