-- sandbox: --mod $ROOT/lua
-- The library's world and pak functions: nothing opens before q.open(), answers as Lua values,
-- and every refusal as nil and the module's own reason.
local q = require("quellix")
local in_game = require("in_game")
local wait_for = require("wait_for")
local utoc = require("utoc")
local paks = game.paks_dir()

local files = require("files")
local write = files.write

-- The module's reply to the same request, as the library should hand it on.
local function module_reason(handler, request)
  local reply = quellix_map_call(handler, request)
  assert(reply:sub(1, 6) == "error ", reply)
  return reply:sub(7)
end

local function refused(want, value, err)
  assert(value == nil, ("expected a refusal (%s), got %s"):format(want, tostring(value)))
  assert(err == want, ("reason %q, wanted %q"):format(tostring(err), want))
end

-- Before the open: the library opens nothing by itself.
refused("the world index is not open", q.worlds_known({ "Arena" }))
refused("the world index is not open", q.rescan())
refused("the world index is not open", q.is_open())
assert(not game.log():find("registry", 1, true), "nothing opened: " .. game.log())

-- An open index with no world yet is open; every name is unknown.
assert(q.open() == true and q.is_open() == true)
assert(module_reason("quellix_worlds_known", "Arena\n") == "no world is indexed")
local known = assert(q.worlds_known({ "Arena" }))
assert(known.Arena == false)

utoc.write(paks .. "pakchunk5-Windows.utoc", { "Maps/Test/Arena.umap", "Maps/Test/Canyon.umap" })
-- The rescan answers at once; its callback comes once the new table is in use.
local rescanned
assert(q.rescan(function(...) rescanned = table.pack(...) end) == true)
wait_for(function() return rescanned end, "the rescan's callback")
assert(rescanned[1] == true, tostring(rescanned[2]))
known = assert(q.worlds_known({ "Arena", "canyon", "QuellixRidge" }))
assert(known.Arena == true and known.canyon == true and known.QuellixRidge == false)
assert(next(assert(q.worlds_known({}))) == nil)

-- A list far longer than one request carries, each name answered.
local many = {}
for i = 1, 6000 do many[i] = ("World_%d"):format(i) end
many[#many + 1] = "Arena"
known = assert(q.worlds_known(many))
assert(known.Arena == true and known.World_1 == false and known.World_6000 == false)

-- Names the module would silently leave out are refused with the reason.
for _, bad in ipairs({ { "Ar-ena" }, { "" }, { ("x"):rep(128) }, { "Arena\nCanyon" }, { 42 } }) do
  local value, err = q.worlds_known(bad)
  assert(value == nil and err:find("^name 1 is not a world short name"), tostring(err))
end
assert(q.worlds_known({ ("x"):rep(127) }))
assert(select(2, q.worlds_known("Arena")):find("not a list", 1, true))

-- Mount: the count at once, and the callback once the new world is known, on the game thread.
local mounted
in_game(q, function()
  write(paks .. "QuellixRidge_P.pak", "pak")
  utoc.write(paks .. "QuellixRidge_P.utoc", { "Mods/QuellixRidge/QuellixRidge.umap" })
  assert(q.mount({ paks .. "QuellixRidge_P.pak" }, function(n, err)
    mounted = { n = n, err = err, known = q.worlds_known({ "QuellixRidge" }).QuellixRidge,
                lookup = game.lookup("QuellixRidge") }
  end) == 1)
end)
wait_for(function() return mounted end, "the mount's callback")
assert(mounted.n == 1 and mounted.err == nil, tostring(mounted.err))
assert(mounted.known == true and mounted.lookup == "/Game/Mods/QuellixRidge/QuellixRidge", tostring(mounted.lookup))

in_game(q, function()
  -- Mounted already: said so, not counted, not mounted twice.
  local again, notes = q.mount(paks .. "QuellixRidge_P.pak")
  assert(again == 0 and notes[1] == paks .. "QuellixRidge_P.pak is mounted already; not mounted again",
    "one path as a string")
  assert(q.mount({}) == 0)
  -- The path as a mod writes it for the game, relative to Binaries\Win64, where the game runs:
  -- the same pak.
  local relative = "../../../Meteorite/Content/Paks/QuellixRidge_P.pak"
  assert(q.mount({ relative }) == 0)
  assert(q.unmount({ relative }) == 1)
  assert(q.worlds_known({ "QuellixRidge" }).QuellixRidge == false)
  assert(q.mount({ relative }) == 1)
  assert(game.mounted()[1] == paks .. "QuellixRidge_P.pak", "the engine gets the path whole")

  -- Unmount: unmounted and requested.
  local unmounted, requested = q.unmount({ paks .. "QuellixRidge_P.pak", paks .. "never.pak" })
  assert(unmounted == 1 and requested == 2, tostring(unmounted) .. " " .. tostring(requested))

  -- The engine's refusals, as the module words them.
  game.mount_delegate("unbound")
  refused(module_reason("quellix_mount_paks", paks .. "QuellixRidge_P.pak\n"), q.mount({ paks .. "QuellixRidge_P.pak" }))
  game.mount_delegate()
  game.unmount_delegate("unbound")
  refused(module_reason("quellix_unmount_paks", paks .. "x.pak\n"), q.unmount({ paks .. "x.pak" }))
  game.unmount_delegate("bound")

  -- Arguments that would change the request's meaning, or that it cannot carry.
  for _, case in ipairs({
    { q.mount, { "a.pak\nb.pak" }, "pak paths 1 is not a one-line text" },
    { q.mount, { "a.pak", "" }, "pak paths 2 is not a one-line text" },
    { q.unmount, { true }, "pak paths 1 is not a one-line text" },
    { q.mount, 7, "the pak paths are not a list" },
    { q.mount, { ("p"):rep(17000) }, "the request is 17001 bytes, at most 16383 go in one call" },
  }) do
    local value, err = case[1](case[2])
    assert(value == nil and err:find(case[3], 1, true), tostring(err))
  end
end)
