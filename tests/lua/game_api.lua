-- Every function of the game table, called at least once and checked for what sandbox/GAME_API.md
-- says it returns; a function the table has but this script never calls, or the page never
-- names, fails the script.
local root = arg[0]:match("^(.*)[\\/]tests[\\/]lua[\\/]")
local called = {}
for name, f in pairs(game) do
  rawset(game, name, function(...)
    called[name] = true
    return f(...)
  end)
end

local function raises(pattern, f, ...)
  local ok, message = pcall(f, ...)
  assert(not ok and tostring(message):find(pattern, 1, true), tostring(message))
end

-- Build and paths, log, allocator.
assert(game.build() == "Steam CU4")
assert(game.entry_points().module_find == 0x36d3540 and game.entry_points().global_allocator == 0xd4b7428)
do
  local exe = os.getenv("TEMP") .. "\\quellix-api-" .. os.time() .. ".exe"
  game.write_executable(exe)
  local file = assert(io.open(exe, "rb"))
  local head = file:read(2)
  local size = file:seek("end")
  file:close()
  os.remove(exe)
  assert(head == "MZ" and size > 0x7bac140, "the executable holds the engine's code up to its last function")
end
local dir = game.module_dir()
assert(game.paks_dir() == dir:gsub("Binaries\\Win64\\$", "Content\\Paks\\"))
assert(game.log() == "")
local listed = game.files(dir)
assert(listed and table.concat(listed, " "):find("game.exe", 1, true), "game.exe is in its folder")
assert(game.files(dir .. "no such folder") == nil)
assert(game.make_folder(dir .. "made\\inside") and #game.files(dir .. "made\\inside") == 0)
assert(game.alloc_live() == 0)
assert(math.type(game.code_page()) == "integer")
assert(game.alloc_bad_frees() == 0)
assert(game.setenv("QUELLIX_API_TEST", "set") and os.getenv("QUELLIX_API_TEST") == "set")
assert(game.setenv("QUELLIX_API_TEST") and os.getenv("QUELLIX_API_TEST") == nil)

-- Registry.
assert(game.lookup("Forest") == nil)
game.ship("Forest", "/Game/Maps/Forest")
assert(game.lookup("Forest") == "/Game/Maps/Forest")
game.asset_registry("no-registry")
quellix_map_registry_open()
assert(game.log():find("\n$"), "the refused open is logged")
game.asset_registry("wrap-refused")
game.asset_registry()
raises("unknown asset registry mode sideways", game.asset_registry, "sideways")
game.lookups_start({Forest = "/Game/Maps/Forest"}, 2)
local seen = game.lookups_stop()
assert(seen.lookups >= 0 and seen.misses == 0 and seen.wrong == 0, seen.misses .. " " .. seen.wrong)
raises("no lookups are running", game.lookups_stop)
game.at_once("quellix_map_registry_rescan", 2)
raises("only quellix_map_registry_open, quellix_map_registry_rescan and quellix_map_call", game.at_once,
       "quellix_megalo_variant_hex", 2)
raises("1 threads is not between 2 and 64", game.at_once, "quellix_map_registry_open", 1)
local started = game.now()
assert(type(started) == "number" and game.now() >= started)
local aged = game.module_dir() .. "aged.txt"
local aged_file = assert(io.open(aged, "wb"))
aged_file:write("x")
aged_file:close()
assert(game.age_file(aged, 3600) == true)
local refused, why_not = game.age_file(aged .. ".absent", 60)
assert(refused == nil and why_not:find("cannot open", 1, true), why_not)
raises("age_file: -1 seconds is not an age", game.age_file, aged, -1)
os.remove(aged)

-- Paks.
assert(#game.mounted() == 0)
game.mount_delegate("unbound")
game.unmount_delegate("other")
game.mount_delegate()
game.unmount_delegate()
raises("unknown delegate state loose", game.mount_delegate, "loose")
raises("unknown delegate state loose", game.unmount_delegate, "loose")

-- Levels and campaign.
local levels, list = game.levels_table(), game.campaign_list()
assert(levels:match("^%x+$") and list:match("^%x+$"), levels .. " " .. list)
assert(#game.campaign() == 10 and game.campaign()[5] == "B40")
local b40 = assert(game.row("B40"))
assert(b40.package == "/Game/Levels/Halo1/Solo/B40/B40" and #b40.key == 32 and b40.refs[1] >= 1, b40.package)
assert(game.row("NOPE") == nil)
local before = game.content_snapshot()
assert(game.content_blocks() > 0)
assert(quellix_map_call("quellix_scenario_add", levels .. " " .. list .. " NEW1 B40") == "ok added")
assert(game.content_snapshot() ~= before)
game.content_reset {buckets = 1, list = {"A10", "B40"}}
assert(table.concat(game.campaign(), ",") == "A10,B40")
game.content_reset()
assert(#game.campaign() == 10)
game.alloc_fail(1)
local request = game.levels_table() .. " " .. game.campaign_list() .. " NEW1 B40"  -- laid out afresh
assert(quellix_map_call("quellix_scenario_add", request) == "error out of memory")
game.alloc_fail(0)
game.name_numbers(false)
game.content_reset({ rows = { "B40", "X_1" } })
assert(game.row("X_1") and game.campaign()[2] == "X_1" and #game.campaign() == 2)
game.name_numbers(true)
game.content_reset()
local stale = game.free_object("table")
assert(stale == game.levels_table() and game.row("B40") == nil)
raises("the table is freed already", game.free_object, "table")
raises("unknown object sideways", game.free_object, "sideways")
game.content_reset()
assert(game.levels_table() ~= stale or game.row("B40"))
local bad = game.bad_address("read-only")
assert(bad:match("^%x+$") and game.bad_memory_intact())
raises("unknown bad address sideways", game.bad_address, "sideways")
game.content_reset({ removed = { "A30" }, free_slots = 2 })
assert(game.row("A30") == nil and game.row("A50") and game.row_map_check() == nil)
assert(game.wrong_object("other-array"):match("^%x+$"))
raises("unknown wrong object sideways", game.wrong_object, "sideways")
assert(game.alloc_mode() == "quarantine" and game.alloc_mode("reuse") == "reuse")
game.content_reset()
assert(game.alloc_mode("quarantine") == "quarantine")
raises("unknown allocator mode sideways", game.alloc_mode, "sideways")

-- Frontend.
assert(game.frontend_items() == 10)
assert(#game.frontend_value("B40") == 32 and game.frontend_value("NOPE") == nil)
game.frontend_item(string.rep("ab", 16))
assert(game.frontend_items() == 11)
raises("a key is 32 hexadecimal digits", game.frontend_item, "ab")
game.frontend("down")
game.frontend()
raises("unknown frontend mode sideways", game.frontend, "sideways")

-- Simulation: its bytes, texts and armour pick.
assert(game.sim_loaded())
assert(game.sim_bytes(0xF6DB, 6) == "41b803000000")
assert(game.sim_offsets().switch_site_0 == 0xF6DB and game.sim_offsets().armor_call_word == 0x182F08)
raises("range outside the simulation image", game.sim_bytes, 0x152A7C0, 9)
local classic = game.classic_id()
assert(game.pick(7, 1) == classic and game.pick(7) ~= classic)
game.set_classic_answer(0)
assert(game.pick(7, 1) == 0)
game.set_classic_answer(classic)

-- The engine, read from the switch sites, in every mode and when they disagree.
assert(game.engine() == "shipped")
for _, step in ipairs({{quellix_megalo_on, "megalo"}, {quellix_forge_on, "forge"}, {quellix_megalo_off, "shipped"}}) do
  step[1]()
  assert(game.engine() == step[2], step[2] .. ": " .. tostring(game.engine()))
end
quellix_megalo_on()
game.sim_write(0x55E8C7, "7431")  -- one site put back by someone else
local engine, why = game.engine()
assert(engine == nil and why == "site +55e8c7 holds 7431 where the megalo engine wants 7434", why)
game.sim_write(0xF6DB, "41b804000000")
engine, why = game.engine()
assert(engine == nil and why == "site +f6db holds 41b804000000", why)

-- The variant name and the staged file, by LOCALAPPDATA and by the simulation's own texts.
assert(game.sim_unload() and not game.sim_loaded())
raises("the simulation is not loaded", game.engine)
assert(game.sim_load() and game.engine() == "shipped")
assert(game.variant_name() == "" and game.staged_variant() == nil)
local file = assert(io.open(root .. "\\tests\\simulation\\data\\smallest.mglo", "rb"))
local hex = file:read("a"):gsub(".", function(c) return string.format("%02x", c:byte()) end)
file:close()
game.setenv("LOCALAPPDATA", dir .. "local")
assert(quellix_megalo_variant_hex(hex) == true, game.log())
assert(game.variant_name() == "quellix")
assert(game.staged_variant() == dir .. "local\\Meteorite\\Saved\\BlamData\\HotReload\\quellix.mglo", game.staged_variant())
game.sim_texts(dir .. "own\\", "Variants")
assert(game.staged_variant() == nil, "the simulation's own folder holds nothing yet")
assert(quellix_megalo_variant_hex(hex) == true, game.log())
assert(game.staged_variant() == dir .. "own\\Variants\\quellix.mglo", game.staged_variant())

-- The game thread: a callback runs there, at the next tick at the latest.
local ran_on = nil
ExecuteInGameThread(function() ran_on = game.thread() end)
game.wait_ticks(1)
assert(ran_on == "game", tostring(ran_on))
assert(game.thread() == "main" and game.loader().kind == "current" and game.loader().method == "EngineTick")
assert(math.type(game.loader().seed) == "integer")
assert(EngineTickAvailable and ProcessEventAvailable)
local inside
ExecuteInGameThread(function() inside = select(2, pcall(game.wait_ticks, 1)) end)
game.wait_ticks(2)
assert(tostring(inside):find("call it from the main chunk", 1, true), tostring(inside))
raises("0 to 100000 ticks", game.wait_ticks, -1)
assert(game.thread_faults() == 0)
-- The raw exports above changed the engine from here, the main chunk, off the game thread.
assert(game.off_thread_changes() > 0)

-- A key press, a function the game calls.
local pressed
RegisterKeyBind(Key.F6, { ModifierKey.CONTROL }, function() pressed = game.thread() end)
game.press_key("F6")
game.wait_ticks(2)
assert(pressed == nil, "a bind with CONTROL ran for F6 alone")
game.press_key("F6", { "CONTROL" })
game.wait_idle()
assert(pressed == "input", tostring(pressed))
raises("no key F99 in the Key table", game.press_key, "F99")
local hooked = {}
local restart = "/Script/Engine.PlayerController:ClientRestart"
local pre, post = RegisterHook(restart, function(self, value)
  hooked = { game.thread(), self:get():GetFullName(), value:get() }
end)
game.call_function(restart, 7)
assert(hooked[1] == "game" and hooked[2]:find("^PlayerController ") and hooked[3] == 7, tostring(hooked[2]))
UnregisterHook(restart, pre, post)
hooked = {}
game.call_function(restart, 8)
assert(hooked[1] == nil, "an unregistered hook ran")
raises("the game has no function /Script/Nowhere:Nothing", game.call_function, "/Script/Nowhere:Nothing")

-- Map loads.
local none, reason = game.round()
assert(none == nil and reason == "no map is loaded", tostring(reason))
none, reason = game.load_map("Z99")
assert(none == nil and reason == "Z99 is not in the campaign list", tostring(reason))
local made = {}
NotifyOnNewObject("/Script/Engine.PlayerController", function(object) made[#made + 1] = object:GetFullName() end)
RegisterLoadMapPostHook(function(_, url) made[#made + 1] = url:get() end)
local loaded = assert(game.load_map("B40"))
assert(loaded.world == "/Game/Levels/Halo1/Solo/B40/B40" and loaded.engine == "shipped" and loaded.variant == nil)
assert(made[1] == "/Game/Levels/Halo1/Solo/B40/B40" and made[2]:find("^PlayerController "), tostring(made[2]))
assert(game.round().map == "B40")

-- Faults: only a wrong place here, since a crash ends the game.
raises("unknown crash place sideways (script, thread or abort)", game.crash, "sideways")

-- Every function called, every function documented.
local page = assert(io.open(root .. "\\sandbox\\GAME_API.md", "rb"))
local text = page:read("a")
page:close()
local missing = {}
for name in pairs(game) do
  if not called[name] then missing[#missing + 1] = name .. " (never called)" end
  if not text:find("`game." .. name .. "(", 1, true) then missing[#missing + 1] = name .. " (not in GAME_API.md)" end
end
table.sort(missing)
assert(#missing == 0, table.concat(missing, ", "))
