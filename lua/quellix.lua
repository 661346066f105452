-- quellix.lua: the quellix_map_registry module for Lua mods, one function per action.
--
-- Ship this file beside your mod's main.lua and load it with require("quellix"). It loads the
-- module's exports with package.loadlib the first time a function needs them, and opens nothing
-- by itself: call q.open() before the world functions.
--
-- Every function follows Lua's convention for failures: it returns nil (false for a variant the
-- module refused) and the reason, the module's reply text without its leading "error ". Nothing
-- here raises an error for a refusal, for a bad argument or for a module that cannot be loaded.
--
-- The engine's structures may change only on the game thread, and the mod loader runs a mod's
-- main chunk, its async loops and its key binds elsewhere. So the functions that change what the
-- game's threads read (mount, unmount, scenario_add, scenario_place, scenario_remove, engine,
-- stage_variant, unstage_variant, team_armor) run at once only on the game thread: inside
-- q.on_game_thread, or anywhere the loader says is the game thread (IsInGameThread; a hook,
-- with a loader that has it). Called elsewhere they check their arguments, queue the call with the loader's
-- ExecuteInGameThread and return "pending". Each takes an optional last argument, a function
-- that receives the call's results once it has run. Nothing here ever waits for the game thread,
-- and nothing here uses the loader's async functions (ExecuteAsync, LoopAsync,
-- ExecuteWithDelay), which the loader itself calls unstable.

---@class quellix
---@field dll string? Path of quellix_map_registry.dll; set it before the first call to load the module from elsewhere.
local q = {}

local DLL_NAME = "quellix_map_registry.dll"

-- The bridge copies at most 16383 bytes of a request; longer ones it refuses without a reason.
local REQUEST_LIMIT = 16383
-- A long list of names goes in several requests of at most this size.
local WORLD_BATCH = REQUEST_LIMIT
-- The hexadecimal export takes at most 65536 digits, two a byte.
local VARIANT_LIMIT = 32768

local EXPORTS = {
  "quellix_map_call", "quellix_megalo_variant_hex", "quellix_map_registry_open", "quellix_map_registry_rescan",
  "quellix_megalo_on", "quellix_forge_on", "quellix_megalo_off", "quellix_team_armor_on", "quellix_team_armor_off",
}

local exports -- name -> function, once loaded

local function folder_of_this_file()
  local source = debug.getinfo(1, "S").source
  return source:match("^@(.*[\\/])") or ""
end

local function file_exists(path)
  local file = io.open(path, "rb")
  if file then file:close() end
  return file ~= nil
end

local function load_from(path)
  local loaded = {}
  for _, name in ipairs(EXPORTS) do
    local f, err = package.loadlib(path, name)
    if not f then return nil, ("cannot load %s from %s: %s"):format(name, path, tostring(err)) end
    loaded[name] = f
  end
  return loaded
end

-- The exports as globals, as a loader that registered them already would leave them.
local function from_globals()
  local found = {}
  for _, name in ipairs(EXPORTS) do
    if type(_G[name]) ~= "function" then return nil end
    found[name] = _G[name]
  end
  return found
end

-- A path the mod set wins; then a copy of the module beside this file; then the name alone,
-- which Windows looks up in the game executable's folder (Binaries\Win64), where it belongs.
local function load_exports()
  if exports then return exports end
  if q.dll then
    local loaded, err = load_from(q.dll)
    if not loaded then return nil, err end
    exports = loaded
    return exports
  end
  if not package.loadlib then
    exports = from_globals()
    if exports then return exports end
    return nil, "package.loadlib is not available to load " .. DLL_NAME
  end
  local beside = folder_of_this_file() .. DLL_NAME
  local loaded, err = load_from(file_exists(beside) and beside or DLL_NAME)
  exports = loaded or from_globals()
  if exports then return exports end
  return nil, err
end

local function reason_of(reply)
  return (reply:gsub("^error ", "", 1):gsub("\n$", ""))
end

-- One handler call in memory: the reply's text after "ok", or nil and the reason.
local function call(handler, request)
  local e, err = load_exports()
  if not e then return nil, err end
  if #request > REQUEST_LIMIT then
    return nil, ("the request is %d bytes, at most %d go in one call"):format(#request, REQUEST_LIMIT)
  end
  local results = table.pack(e.quellix_map_call(handler, request))
  if results.n == 0 then
    return nil, "the module's Lua bridge is not bound (UE4SS.dll is not loaded or lacks a function it needs)"
  end
  local reply = results[1]
  if reply == nil then return nil, results[2] or "the module refused the call" end
  if reply:sub(1, 2) == "ok" then return reply:sub(3) end
  return nil, reason_of(reply)
end

-- The value(s) read from an "ok" reply; a reply of another form is a reason, not a nil alone.
local function parsed(reply, ...)
  if ... == nil then return nil, "the module gave a reply this library does not know: ok" .. reply end
  return ...
end

-- Where a call runs. The mod loader enters one Lua state from several threads of its own (the
-- main chunk and async loops on its threads, hooks on the game thread, key binds on its input
-- thread), each through a Lua thread of its own, and takes no lock around them: what this
-- library knows about "the game thread" must belong to the Lua thread that asks.

local function loader_function(name)
  local f = rawget(_G, name)
  return type(f) == "function" and f or nil
end

-- The coroutines this library runs its game-thread work in (see run_on_game_thread). Weak: one
-- that has ended is forgotten with it.
local game_thread_work = setmetatable({}, { __mode = "k" })

-- Whether the caller runs on the game thread. Loaders that can tell (IsInGameThread, or the two
-- thread ids) are asked; with an older loader only this library's own game-thread work counts,
-- so a hook that may run on the game thread queues rather than guess.
local function on_game_thread()
  local is_in = loader_function("IsInGameThread")
  if is_in then
    local ok, yes = pcall(is_in)
    if ok and type(yes) == "boolean" then return yes end
  end
  local current, game = loader_function("GetCurrentThreadId"), loader_function("GetGameThreadId")
  if current and game then
    local ok, same = pcall(function() return current() == game() end)
    if ok then return same end
  end
  return game_thread_work[coroutine.running()] == true
end

local function loader_queue()
  return loader_function("ExecuteInGameThread")
end

-- A message for any error value: an error object whose __tostring fails still says something.
local function message_of(err)
  local ok, text = pcall(tostring, err)
  if ok and type(text) == "string" then return text end
  return ("an error value (%s) that cannot be turned into text"):format(type(err))
end

-- Runs fn(...) as game-thread work: in a coroutine of its own that is marked as on the game
-- thread for as long as it runs. The mark lives and dies with that coroutine, so nothing a
-- callback does (raise any value, run a nested drain of the loader's queue, yield) can leave it
-- set for anyone else. Returns pcall's results; a yield is an error.
local function run_on_game_thread(fn, ...)
  local work = coroutine.create(function(...) return table.pack(pcall(fn, ...)) end)
  game_thread_work[work] = true
  local resumed = table.pack(coroutine.resume(work, ...))
  game_thread_work[work] = nil
  if coroutine.status(work) ~= "dead" then
    coroutine.close(work)
    return false, "a game-thread function yielded; it must run to its end"
  end
  if not resumed[1] then return false, resumed[2] end
  local results = resumed[2]
  return table.unpack(results, 1, results.n)
end

-- A mod's callback, run so that its mistake is printed instead of lost or raised into the loader.
local function run_callback(what, fn, ...)
  local ok, err = pcall(fn, ...)
  if not ok then print(("quellix: %s: %s"):format(what, message_of(err))) end
  return ok, err
end

-- Queues fn to run as game-thread work at the loader's next game-thread drain. Only the
-- game-thread queue is used: the loader documents its async functions as unstable.
local function queue_game_thread_work(what, fn)
  loader_queue()(function()
    local ok, err = run_on_game_thread(fn)
    if not ok then print(("quellix: %s: %s"):format(what, message_of(err))) end
  end)
end

-- Checks again on a later game-thread tick. `check` runs as game-thread work on a later tick
-- than the one that asks (never in the same drain, never blocking it), and again on each tick
-- after until it returns true (or raises, which is printed and ends it). This is the one way
-- the library waits for something the game thread will see later: a module that answers at
-- once and finishes its work elsewhere is polled here, one cheap look a tick. The loader's
-- frame-counted form is used when it has one, its delayed form next; re-queueing on the plain
-- queue is the last resort (a loader that ran new entries in the same drain would spin).
local function on_later_tick(what, check)
  local after_frames = loader_function("ExecuteInGameThreadAfterFrames")
  local with_delay = loader_function("ExecuteInGameThreadWithDelay")
  local function step()
    local ok, done = run_on_game_thread(check)
    if not ok then
      print(("quellix: %s: %s"):format(what, message_of(done)))
    elseif done ~= true then
      if after_frames then after_frames(1, step)
      elseif with_delay then with_delay(16, step)
      else loader_queue()(step) end
    end
  end
  if after_frames then after_frames(1, step)
  elseif with_delay then with_delay(16, step)
  elseif loader_queue() then loader_queue()(step)
  else return nil, "the loader has no game-thread queue" end
  return true
end

-- Runs fn on the game thread: now, when already there (or when no loader can queue it), else
-- at the loader's next game-thread drain.
local function game_thread(fn)
  if not loader_queue() or on_game_thread() then
    return run_on_game_thread(fn)
  end
  queue_game_thread_work("a game-thread call", fn)
  return "pending"
end

-- A call that changes the engine's structures: made by `make` on the game thread, its results
-- handed to `done` when given, and returned when it ran at once; "pending" when it was queued.
-- A queued call that fails with no `done` to tell is printed, never lost.
-- With `settle`, the results go to `done` only once settle(results, go) has called go(ok, why):
-- a failure there replaces them with nil and why.
local function changing(name, make, done, settle)
  if done ~= nil and type(done) ~= "function" then
    return nil, ("%s: the last argument is not a function: %s"):format(name, tostring(done))
  end
  local now = not loader_queue() or on_game_thread()
  local results
  local status, err = game_thread(function()
    results = table.pack(make())
    local handed = results
    local function hand_over(ok, why)
      if ok == nil and why then handed = table.pack(nil, why) end
      if done then
        run_callback(name .. "'s callback", done, table.unpack(handed, 1, handed.n))
      elseif not now and not handed[1] then
        print(("quellix: %s: %s"):format(name, tostring(handed[2])))
      end
    end
    if settle and results[1] then settle(results, hand_over) else hand_over(true) end
  end)
  if status == "pending" then return "pending" end
  if not status then return nil, ("quellix.%s failed: %s"):format(name, message_of(err)) end
  return table.unpack(results, 1, results.n)
end

-- The registry line of the status alone: the live table's number, and the last failed one.
local function tables_now()
  local reply, err = call("quellix_status", "registry")
  if not reply then return nil, err end
  local line = reply:match("registry ([^\n]*)")
  if not line or not line:match("^open ") then return nil, "the world index is not open" end
  return math.tointeger(tonumber(line:match(" table (%d+)"))) or 0,
         math.tointeger(tonumber(line:match(" failed (%d+)"))) or 0
end

-- Calls finish(true) once the module has published table `target` (or a later one), or
-- finish(nil, reason) when its scan failed. Checked now (from the next game-thread tick on when
-- `later`: a mount's table is never ready at once, and the game thread pays for each check), then
-- once a game-thread tick until it is; nothing waits. Without the loader's ExecuteInGameThread
-- it is checked until done, as everything else here runs at once there.
local function when_indexed(target, finish, later)
  local function settled()
    local published, failed = tables_now()
    if not published then return true, nil, failed end
    if published >= target then return true, true end
    if failed >= target then
      return true, nil, "the worlds could not be indexed (the previous table stays; see map_registry.log)"
    end
    return false
  end
  local queued = loader_queue() ~= nil
  local done, ok, why = false, nil, nil
  if not (later and queued) then done, ok, why = settled() end
  if done then return finish(ok, why) end
  if not queued then
    repeat done, ok, why = settled() until done
    return finish(ok, why)
  end
  on_later_tick("a callback once the worlds were known", function()
    local finished, ran_ok, reason = settled()
    if finished then run_callback("a callback once the worlds were known", finish, ran_ok, reason) end
    return finished
  end)
end

-- The table a call that asked for one without saying its number waits for, from the status read
-- after the call: the one being built, or else the newest one done, published or failed (the
-- call's own scan may be over already, and a failed one must not pass for the table before it).
local function table_asked(registry)
  return registry.indexing or math.max(registry.table or 0, registry.failed or 0)
end

-- The number of the table a reply says the worlds are being indexed into, or nil.
local function indexing_in(reply)
  return math.tointeger(tonumber(reply:match(" indexing table (%d+)")))
end

local function run(export)
  local e, err = load_exports()
  if not e then return nil, err end
  e[export]()
  return true
end

-- An engine address from an integer or hexadecimal text (with or without 0x), as hex text.
local function address(value, what)
  if math.type(value) == "float" then value = math.tointeger(value) end
  if math.type(value) == "integer" then
    if value == 0 then return nil, ("the %s address is 0"):format(what) end
    return ("%x"):format(value)
  end
  if type(value) == "string" then
    local digits = value:match("^0[xX](%x+)$") or value:match("^(%x+)$")
    if digits and #digits <= 16 then
      if not digits:find("[^0]") then return nil, ("the %s address is 0"):format(what) end
      return digits
    end
  end
  return nil, ("the %s address is not an integer or hexadecimal text: %s"):format(what, tostring(value))
end

-- A code as the module reads it: one word of at most 7 characters.
local function code_word(value, what)
  if type(value) ~= "string" or not value:match("^%S+$") or #value > 7 then
    return nil, ("the %s is not a code of 1 to 7 characters without blanks: %s"):format(what, tostring(value))
  end
  return value
end

-- What adding and removing a scenario both name: the levels table, the campaign list and the
-- new map's code. Returns the three as the request writes them, or nil and the reason.
local function scenario_target(args)
  if type(args) ~= "table" then return nil, "the arguments are not a table: " .. tostring(args) end
  local levels, err = address(args.levels, "levels")
  if not levels then return nil, err end
  local list
  list, err = address(args.list, "list")
  if not list then return nil, err end
  local code = args.code
  if type(code) ~= "string" or not code:match("^[A-Z0-9]+$") or #code > 7 then
    return nil, "not a map code (1 to 7 of A-Z and 0-9): " .. tostring(code)
  end
  return levels, list, code
end

-- A list as a mod hands it over: a table whose keys are exactly 1 to n. A list with holes, or
-- with other keys, is refused with a reason rather than read in part.
local function sequence(list, what)
  if type(list) ~= "table" then return nil, ("the %s are not a list: %s"):format(what, tostring(list)) end
  local count, highest = 0, 0
  for key in pairs(list) do
    if math.type(key) ~= "integer" or key < 1 then
      return nil, ("the %s are not a list: it has the key %s"):format(what, tostring(key))
    end
    count, highest = count + 1, math.max(highest, key)
  end
  if count ~= highest then
    return nil, ("the %s are not a list: it has holes (%d items under keys up to %d)"):format(what, count, highest)
  end
  return list
end

local function lines(list, what)
  if type(list) == "string" then list = { list } end
  local err
  list, err = sequence(list, what)
  if not list then return nil, err end
  for i, item in ipairs(list) do
    if type(item) ~= "string" or item == "" or item:find("[\r\n]") then
      return nil, ("%s %d is not a one-line text: %s"):format(what, i, tostring(item))
    end
  end
  return table.concat(list, "\n") .. (#list > 0 and "\n" or "")
end

-- What opening and rescanning share: the export asks the index worker for a table. Gives true
-- when the index is open (`done` then comes once that table is published); false and the reason
-- when the call failed (`done` told so too); nil and the status read after it otherwise, for the
-- caller to say why the index is not open.
local function ask_for_table(what, export, done)
  if done ~= nil and type(done) ~= "function" then
    return false, nil, what .. ": the argument is not a function: " .. tostring(done)
  end
  local ok, err = run(export)
  if not ok then
    if done then run_callback(what .. "'s callback", done, nil, err) end
    return false, nil, err
  end
  local status = q.status()
  if status and status.registry.open then
    if done then when_indexed(table_asked(status.registry), done) end
    return true
  end
  return nil, status
end

--- Opens the world registry: makes the engine resolve the worlds of the game's containers, which
--- the module then indexes on a thread of its own. Call it once, before the world functions.
--- It returns at once; until the worlds are indexed, names resolve as the engine alone resolves
--- them and q.worlds_known knows none. `done` is called, on the game thread, once they are known.
---@param done? fun(open: true|nil, err: string|nil) called once the worlds are indexed (or could not be)
---@return true|nil open true when the world index is open afterwards
---@return string? err why it is not
function q.open(done)
  local asked, status, err = ask_for_table("open", "quellix_map_registry_open", done)
  if asked then return true end
  if asked == false then return nil, err end
  -- The module's own reason for the refused open, as its log words it.
  if status and status.registry.reason then
    err = status.registry.reason
  else
    local ok
    ok, err = q.is_open()
    if ok then
      if done then run_callback("open's callback", done, true) end
      return true
    end
  end
  if done then run_callback("open's callback", done, nil, err) end
  return nil, err
end

--- Whether the world index is open (an open index that holds no world counts as open).
---@return true|nil open
---@return string? err why it is not
function q.is_open()
  local ok, err = call("quellix_worlds_known", "")
  if ok or err == "no world is indexed" then return true end
  return nil, err
end

--- Scans the pak folder again, for instance after a `.utoc` was added or removed. It returns at
--- once; the worlds found are known once `done` is called (on the game thread).
---@param done? fun(open: true|nil, err: string|nil) called once the new table is in use
---@return true|nil open true when the world index is open
---@return string? err why it is not (a rescan needs q.open() first)
function q.rescan(done)
  local asked, _, err = ask_for_table("rescan", "quellix_map_registry_rescan", done)
  if asked then return true end
  if asked == false then return nil, err end
  local ok
  ok, err = q.is_open()
  if done then run_callback("rescan's callback", done, ok, err) end
  return ok, err
end

local function words(text)
  local out = {}
  for word in text:gmatch("%S+") do out[#out + 1] = word end
  return out
end

-- One line of the status reply into the table q.status() returns.
local STATUS_LINES = {
  build = function(s, value)
    local known, stamp, name = value:match("^(%S+) (%x+) ?(.*)$")
    s.build = { known = known == "known", matching = known == "matching" or nil, timestamp = stamp,
                name = name ~= "" and name or nil }
  end,
  -- Where the build's record came from: "built-in", or the records file and its line.
  record = function(s, value)
    if s.build then s.build.record = value end
  end,
  registry = function(s, value)
    local open, rest = value:match("^(%S+) ?(.*)$")
    if open == "open" then
      local w = words(rest)
      s.registry = { open = true, worlds = math.tointeger(tonumber(w[1])),
                     containers = math.tointeger(tonumber(w[2])), full = w[3] == "full",
                     table = math.tointeger(tonumber(rest:match(" table (%d+)"))),
                     indexing = math.tointeger(tonumber(rest:match(" indexing (%d+)"))),
                     failed = math.tointeger(tonumber(rest:match(" failed (%d+)"))) }
    else
      s.registry = { open = false, reason = rest ~= "" and rest or nil }
    end
  end,
  -- A status may hold hundreds of these: read with plain finds, not patterns, whose per-character
  -- steps cost the game thread most of the status at 300 paks.
  pak = function(s, value)
    local space = value:find(" ", 1, true)
    if not space then return end
    s.paks[#s.paks + 1] = { path = value:sub(space + 1), worlds = math.tointeger(tonumber(value:sub(1, space - 1))) }
  end,
  pak_note = function(s, value)
    if s.paks[#s.paks] then s.paks[#s.paks].note = value end
  end,
  engine = function(s, value)
    local engine, detail = value:match("^(%S+) ?(.*)$")
    s.engine, s.engine_detail = engine, detail ~= "" and detail or nil
  end,
  -- Where the simulation's sites come from: "built-in", "quellix_builds.txt:LINE", or "none".
  engine_record = function(s, value) s.engine_record = value end,
  variant = function(s, value)
    if value == "none" then return end
    local size, digest, name, path = value:match("^(%d+) (%x+) (%S+) (.*)$")
    s.variant = { size = math.tointeger(tonumber(size)), sha256 = digest, path = path,
                  name = name ~= "-" and name or nil }
  end,
  variant_title = function(s, value)
    if s.variant then s.variant.title = value end
  end,
  armor = function(s, value) s.armor = value == "on" end,
  scenario = function(s, value)
    local code, source, index, warning = value:match("^(%S+) (%S+) (%S+) ?(.*)$")
    s.scenarios[#s.scenarios + 1] = { code = code, source = source, index = math.tointeger(tonumber(index)),
                                      warning = warning ~= "" and warning or nil }
  end,
  refused = function(s, value)
    local kind, number, from, text = value:match("^(%S+) (%d+) (%S+) (.*)$")
    if not kind then return end
    s.refused[kind] = text
    s.refusals[kind] = { sequence = math.tointeger(tonumber(number)), call = from, text = text }
  end,
}

-- The status lines read from engine memory (the engine line, and each scenario's index in the
-- campaign list), as the game thread last read them: off the game thread they come from here.
-- { engine =, engine_detail =, engine_record =, index = { [code] = index } }, or nil before the first
local engine_view
local engine_view_asked = false

local function status_of(reply)
  local status = { paks = {}, scenarios = {}, refused = {}, refusals = {} }
  -- Each line "KEY VALUE": found with plain finds (see pak above); a line without a space is no
  -- status line ("ok").
  local at = 1
  while true do
    local stop = reply:find("\n", at, true)
    if not stop then break end
    local space = reply:find(" ", at, true)
    if space and space < stop then
      local read = STATUS_LINES[reply:sub(at, space - 1)]
      if read then read(status, reply:sub(space + 1, stop - 1)) end
    end
    at = stop + 1
  end
  if not status.build then return nil, "the module gave a status this library does not know" end
  return status
end

local function keep_engine_view(status)
  local index = {}
  for _, s in ipairs(status.scenarios) do index[s.code] = s.index end
  engine_view = { engine = status.engine, engine_detail = status.engine_detail, engine_record = status.engine_record,
                  index = index }
end

local function status_here()
  local reply, err = call("quellix_status", "")
  if not reply then return nil, err end
  local status
  status, err = status_of(reply)
  if status then keep_engine_view(status) end
  return status, err
end

-- Asks the game thread for a fresh reading, once at a time.
local function ask_engine_view()
  if engine_view_asked or not loader_queue() then return end
  engine_view_asked = true
  queue_game_thread_work("status", function()
    engine_view_asked = false
    status_here()
  end)
end

--- What the module has done and sees now. Runs anywhere and never waits. On the game thread it
--- is read there and then. Elsewhere what the module keeps (build, registry, paks, variant,
--- armour, scenarios, refusals) is read there and then, and what lives in engine memory (`engine`,
--- `engine_detail`, each scenario's `index`) is the game thread's last reading, which the call
--- asks it to renew at its next tick (nil until the game thread has read it once).
---@return quellix.Status|nil status
---@return string? err
function q.status()
  if not loader_queue() or on_game_thread() then return status_here() end
  ask_engine_view()
  local reply, err = call("quellix_status", "module")
  if not reply then return nil, err end
  local status
  status, err = status_of(reply)
  if not status then return nil, err end
  if engine_view then
    status.engine, status.engine_detail = engine_view.engine, engine_view.engine_detail
    status.engine_record = engine_view.engine_record
  end
  for _, s in ipairs(status.scenarios) do s.index = engine_view and engine_view.index[s.code] end
  return status
end

---@class quellix.Status
---@field build {known: boolean, timestamp: string, name: string?, record: string?} the game executable, known to the
--- module or not; record: "built-in" or "quellix_builds.txt:LINE", where the record that serves it came from
---@field registry quellix.RegistryStatus the world index
---@field paks quellix.PakStatus[] paks mounted through the module and not unmounted since
---@field engine "shipped"|"megalo"|"forge"|"mixed"|"unavailable"|nil what the next map load starts, read
--- from the code (off the game thread: the game thread's last reading, nil before the first)
---@field engine_detail string? for "mixed", the site and its bytes; for "unavailable", why
---@field engine_record string? where the simulation's switch sites come from: "built-in" (CU4's), "none", or
--- "quellix_builds.txt:LINE", the simulation record that serves another build (read as engine is)
---@field variant quellix.VariantStatus? the variant this process staged
---@field armor boolean whether every Spartan wears Mk V Classic
---@field scenarios quellix.ScenarioStatus[] added in this process and not removed
---@field refused table<string, string> the last refusal of each kind of action, in the log's words, until a success
---@field refusals table<string, quellix.Refusal> the same, numbered and named by its call

---@class quellix.PakStatus
---@field path string the pak's whole path, as the engine got it
---@field worlds integer the worlds indexed from the container beside it
---@field note string? why that container gives no world, when the module knows

---@class quellix.VariantStatus
---@field size integer the staged file's size in bytes
---@field sha256 string its SHA-256, in hexadecimal
---@field name string? the name the simulation's next round reset loads (other bytes than printable ASCII as \xNN)
---@field title string? the variant's own title, from its header
---@field path string where it is

---@class quellix.Refusal
---@field sequence integer one count for the process: a higher number is a newer refusal
---@field call string the export it came from
---@field text string the log's line (one of more than 2,048 bytes cut between characters, ending " [...]")

---@class quellix.ScenarioStatus
---@field code string
---@field source string the row it was cloned from
---@field index integer? its index in the campaign list now, counted from 0; -1: no longer listed (off the
--- game thread: the game thread's last reading, nil before the first)
---@field warning string? when no container held its world at the add

---@class quellix.RegistryStatus
---@field open boolean whether the world index is open
---@field worlds integer? worlds indexed
---@field containers integer? containers the last scan read
---@field full boolean? whether the table of 8,192 worlds is full
---@field table integer? the number of the table lookups answer from; each mount, unmount and rescan asks for a new one
---@field indexing integer? while worlds are being indexed, the number of the table that will hold them
---@field failed integer? the number of the last table that could not be built (the one before it stays)
---@field reason string? the log's line when an open was refused

--- Which of the given world short names are indexed; names compare ignoring case.
---@param names string[] short names: letters, digits and underscores, 1 to 127 of them
---@return table<string, boolean>|nil known each name -> true when indexed
---@return string? err
function q.worlds_known(names)
  local _, err = sequence(names, "names")
  if err then return nil, err end
  for i, name in ipairs(names) do
    if type(name) ~= "string" or not name:match("^[A-Za-z0-9_]+$") or #name > 127 then
      return nil, ("name %d is not a world short name (letters, digits, underscores; 1 to 127): %s")
        :format(i, tostring(name))
    end
  end
  local known = {}
  local first = 1
  repeat
    local batch, size = {}, 0
    while first <= #names and size + #names[first] + 1 <= WORLD_BATCH do
      batch[#batch + 1] = names[first]
      size = size + #names[first] + 1
      first = first + 1
    end
    local reply
    reply, err = call("quellix_worlds_known", table.concat(batch, "\n") .. "\n")
    if not reply then
      if err ~= "no world is indexed" then return nil, err end
      reply = ""
      for _, name in ipairs(batch) do reply = reply .. name .. " 0\n" end
    end
    for name, flag in reply:gmatch("([%w_]+) ([01])\n") do known[name] = flag == "1" end
  until first > #names
  return known
end

--- Mounts pak files in the running game, in order; the first failure stops the list. Each pak's
--- worlds are indexed from the `.utoc` beside it, on the module's own thread after the mount:
--- `done` is called once they are known, so load a map of the pak from `done`, not right after
--- q.mount. Why a pak's container gives no world (its mount point outside the content roots) is
--- found by that scan too: `done` gets those lines, the return values cannot. A path is taken in
--- any spelling Windows takes ("/" or "\\", "..", other letter case, "\\?\"): the engine gets it
--- whole, and one pak is one pak whatever its spelling. A pak mounted already is not mounted
--- again, and is not counted.
--- Changes the engine: see q.on_game_thread.
---@param paths string[]|string pak paths as the engine takes them
---@param done? fun(mounted: integer|nil, notes_or_err: string[]|string|nil) receives the results once the
---paks' worlds are known, with a line for each pak whose container gives no world added to the notes
---@return integer|"pending"|nil mounted
---@return string[]|string|nil notes_or_err after a count, a line for each pak it leaves out
--- (mounted already), or nil; else the reason
function q.mount(paths, done)
  local request, err = lines(paths, "pak paths")
  if not request then return nil, err end
  local target
  return changing("mount", function()
    local reply, why = call("quellix_mount_paks", request)
    if not reply then return nil, why end
    target = indexing_in(reply)
    local count = math.tointeger(reply:match("^ (%d+)"))
    local notes
    for note in reply:gmatch("\n([^\n]+)") do
      notes = notes or {}
      notes[#notes + 1] = note
    end
    if count == nil then return parsed(reply, nil) end
    return count, notes
  end, done, function(results, go)
    if not target then return go(true) end
    when_indexed(target, function(ok, why)
      -- The scan that indexed the paks says why one gives no world: the notes of this mount.
      local more = ok and call("quellix_status", "mount " .. target)
      for note in (more or ""):gmatch("\n([^\n]+)") do
        results[2] = results[2] or {}
        results[2][#results[2] + 1] = note
        results.n = math.max(results.n, 2)
      end
      go(ok, why)
    end, true)
  end)
end

--- Unmounts pak files; a path that was not mounted is no error. An unmounted pak's worlds stop
--- resolving at once; `done` is called once the table without them is in use.
--- Changes the engine: see q.on_game_thread.
---@param paths string[]|string pak paths as given to q.mount
---@param done? fun(unmounted: integer|nil, requested_or_err: integer|string|nil) receives the results
---@return integer|"pending"|nil unmounted
---@return integer|string|nil requested_or_err the number of paths asked for, or the reason
function q.unmount(paths, done)
  local request, err = lines(paths, "pak paths")
  if not request then return nil, err end
  local target
  return changing("unmount", function()
    local reply, why = call("quellix_unmount_paks", request)
    if not reply then return nil, why end
    target = indexing_in(reply)
    local unmounted, requested = reply:match("^ (%d+) (%d+)")
    return parsed(reply, math.tointeger(unmounted), math.tointeger(requested))
  end, done, function(_, go)
    if target then when_indexed(target, go, true) else go(true) end
  end)
end

---@class quellix.ScenarioAdd
---@field levels integer|string address of the levels table (a DataTable), integer or hexadecimal text
---@field list integer|string address of the object holding the campaign list
---@field code string new map code: 1 to 7 of A-Z and 0-9
---@field source string map code of the row to clone, for instance "B40"

--- Adds a campaign scenario: a clone of the source row under the new code, appended to the
--- campaign list, for the world /Game/Levels/Halo1/Solo/CODE/CODE. When the world index is open
--- and no container holds that world, the scenario is still added and the second result warns
--- (the map will not load until a pak with the world is mounted).
--- Changes the engine: see q.on_game_thread.
---@param args quellix.ScenarioAdd
---@param done? fun(result: "added"|"present"|nil, err_or_warning: string|nil) receives the results once run
---@return "added"|"present"|"pending"|nil result "present" when the code already had a row
---@return string? err_or_warning why not, or with "added" a warning about the world
function q.scenario_add(args, done)
  local levels, list, code = scenario_target(args)
  if not levels then return nil, list end
  local source, err = code_word(args.source, "source")
  if not source then return nil, err end
  local request = ("%s %s %s %s"):format(levels, list, code, source)
  return changing("scenario_add", function()
    local reply, why = call("quellix_scenario_add", request)
    if not reply then return nil, why end
    local added, warning = reply:match("^ (added)\nwarning (.*)$")
    if added then return added, warning end
    return parsed(reply, reply:match("^ (added)$") or reply:match("^ (present)$"))
  end, done)
end

---@class quellix.ScenarioPlace
---@field list integer|string address of the object holding the campaign list
---@field code string map code of the scenario to find or move
---@field index integer? the index to move it to (0 is the first; at most 4096); absent: only ask
---@field insert boolean? true: put it in at the index, the maps between move one place (default: swap)
---@field pad boolean? false: refuse an index past the end of the list; default (true): fill the list up to it with B40

--- Tells where a map stands in the campaign list and, given an index, moves it there. By default
--- it swaps places with the map at the index (that map goes where it was), and an index past the
--- end first fills the list up to the index with copies of B40 (so a B40 takes the map's old
--- place). `insert = true` moves the others instead; `pad = false` refuses an index past the end.
--- Reads and changes the campaign list: see q.on_game_thread.
---@param args quellix.ScenarioPlace
---@param done? fun(index: integer|nil, err: string|nil) receives the results once the call has run
---@return integer|"pending"|nil index the map's index afterwards
---@return string? err
function q.scenario_place(args, done)
  if type(args) ~= "table" then return nil, "the arguments are not a table: " .. tostring(args) end
  local list, err = address(args.list, "list")
  if not list then return nil, err end
  local code
  code, err = code_word(args.code, "code")
  if not code then return nil, err end
  for _, option in ipairs({ "insert", "pad" }) do
    if args[option] ~= nil and type(args[option]) ~= "boolean" then
      return nil, ("%s is true or false, not %s"):format(option, tostring(args[option]))
    end
  end
  local request = ("%s %s"):format(list, code)
  if args.index ~= nil then
    local index = math.type(args.index) and math.tointeger(args.index)
    if not index then return nil, "the index is not an integer: " .. tostring(args.index) end
    if index > 4096 then return nil, "index out of range" end
    request = ("%s %d"):format(request, math.max(index, -1))
    if args.insert then request = request .. " insert" end
    if args.pad == false then request = request .. " no-padding" end
  end
  return changing("scenario_place", function()
    local reply, why = call("quellix_scenario_place", request)
    if not reply then return nil, why end
    return parsed(reply, math.tointeger(reply:match("^ (%-?%d+)")))
  end, done)
end

---@class quellix.ScenarioRemove
---@field levels integer|string address of the levels table the scenario was added to
---@field list integer|string address of the object holding the campaign list
---@field code string map code of a scenario this module added

--- Takes back a scenario q.scenario_add added: its row leaves the levels table, its handles the
--- campaign list, and the frontend item made for it goes, all or nothing. A row the game shipped
--- is refused, and stays.
--- Changes the engine: see q.on_game_thread.
---@param args quellix.ScenarioRemove
---@param done? fun(removed: true|nil, err: string|nil) receives the results once the call has run
---@return true|"pending"|nil removed
---@return string? err
function q.scenario_remove(args, done)
  local levels, list, code = scenario_target(args)
  if not levels then return nil, list end
  local request = ("%s %s %s"):format(levels, list, code)
  return changing("scenario_remove", function()
    local reply, why = call("quellix_scenario_remove", request)
    if not reply then return nil, why end
    return parsed(reply, reply == " removed" or nil)
  end, done)
end

---@alias quellix.Engine "megalo"|"forge"|"shipped"

local ENGINES = { megalo = "quellix_megalo_on", forge = "quellix_forge_on", shipped = "quellix_megalo_off" }

--- Chooses the simulation engine of the next map load. A refusal (a simulation build other than
--- CU4) is written to map_registry.log.
--- Changes the simulation's code: see q.on_game_thread.
---@param engine quellix.Engine
---@param done? fun(asked: true|nil, err: string|nil) receives the results once the call has run
---@return true|"pending"|nil asked
---@return string? err
function q.engine(engine, done)
  local export = ENGINES[engine]
  if not export then return nil, ('unknown engine "%s" (megalo, forge or shipped)'):format(tostring(engine)) end
  return changing("engine", function()
    local before = q.status()
    local ok, err = run(export)
    if not ok then return nil, err end
    -- Only the code in place says what the next load starts: read it back.
    local after
    after, err = q.status()
    if not after then return nil, err end
    if after.engine == engine then return true end
    local refusal = after.refusals.engine
    local earlier = before and before.refusals.engine
    if refusal and (not earlier or refusal.sequence > earlier.sequence) then return nil, refusal.text end
    return nil, ("the next map load starts %s, not %s%s"):format(after.engine, engine,
      after.engine_detail and (" (" .. after.engine_detail .. ")") or "")
  end, done)
end

--- Validates a Megalo game variant and stages it for the next round reset. It does not switch
--- the engine: call q.engine("megalo") too.
--- Writes the simulation's variant name: see q.on_game_thread.
---@param bytes string the variant file's bytes
---@param done? fun(staged: boolean|nil, err: string|nil) receives the results once the call has run
---@return boolean|"pending"|nil staged true when staged, false when the module refused the variant
---@return string? err why (the module's own reason for a refused variant is in its log)
function q.stage_variant(bytes, done)
  if type(bytes) ~= "string" then return nil, "the variant is not a string of bytes: " .. tostring(bytes) end
  if #bytes > VARIANT_LIMIT then
    return false, ("the variant is %d bytes; the module takes at most %d"):format(#bytes, VARIANT_LIMIT)
  end
  local hex = bytes:gsub(".", function(c) return ("%02x"):format(c:byte()) end)
  return changing("stage_variant", function()
    local e, err = load_exports()
    if not e then return nil, err end
    local results = table.pack(e.quellix_megalo_variant_hex(hex))
    if results.n == 0 then
      return nil, "the module's Lua bridge is not bound (UE4SS.dll is not loaded or lacks a function it needs)"
    end
    if results[1] == true then return true end
    if results[1] == false then
      -- The module's own reason, as quellix-variant check words it (the log line without "megalo: ").
      local status = q.status()
      local refusal = status and status.refused.variant
      return false, refusal and refusal:gsub("^megalo: ", "") or "the module refused the variant"
    end
    return nil, results[2] or "the module did not take the variant's text"
  end, done)
end

--- Whether the module would take a Megalo game variant, without staging anything or writing
--- the log. Runs anywhere.
---@param bytes string the variant file's bytes
---@return boolean|nil valid true when the module would stage it, false when it refuses it
---@return string? reason the validator's reason, as quellix-variant check words it
---@return integer? bit the bit the reason points at: where the data ran out, or where the reading
--- stood when a value was refused; nil when the reason is about the whole variant
function q.check_variant(bytes)
  if type(bytes) ~= "string" then return nil, "the variant is not a string of bytes: " .. tostring(bytes) end
  if #bytes > VARIANT_LIMIT then
    return false, ("the variant is %d bytes; the module takes at most %d"):format(#bytes, VARIANT_LIMIT)
  end
  local e, err = load_exports()
  if not e then return nil, err end
  local hex = bytes:gsub(".", function(c) return ("%02x"):format(c:byte()) end)
  local results = table.pack(e.quellix_megalo_variant_hex(hex, "check"))
  if results.n == 0 then
    return nil, "the module's Lua bridge is not bound (UE4SS.dll is not loaded or lacks a function it needs)"
  end
  if results[1] == true then return true end
  if results[1] == false then return false, results[2], math.tointeger(results[3]) end
  return nil, results[2] or "the module did not take the variant's text"
end

--- Takes back the variant this process staged: the simulation's name field gets back what it held
--- before, and every file it staged goes (wherever the variant folder was at each staging), so
--- the next round reset runs the default variant. Writes the simulation: see q.on_game_thread.
---@param done? fun(unstaged: true|nil, err: string|nil) receives the results once the call has run
---@return true|"pending"|nil unstaged
---@return string? err "nothing is staged" when there is nothing to take back
function q.unstage_variant(done)
  return changing("unstage_variant", function()
    local reply, err = call("quellix_unstage", "")
    if not reply then return nil, err end
    return parsed(reply, reply == " unstaged" or nil)
  end, done)
end

--- Dresses every Spartan in Mk V Classic (true) or gives players their own armour back (false).
--- Changes the simulation's code: see q.on_game_thread.
---@param on boolean
---@param done? fun(asked: true|nil, err: string|nil) receives the results once the call has run
---@return true|"pending"|nil asked
---@return string? err
function q.team_armor(on, done)
  if type(on) ~= "boolean" then return nil, "team_armor takes true or false, not " .. tostring(on) end
  return changing("team_armor", function()
    local ok, err = run(on and "quellix_team_armor_on" or "quellix_team_armor_off")
    if not ok then return nil, err end
    if not on then return true end
    -- Only the module knows whether its hook went in: it says so in its status. Without the
    -- bridge that reads the status, the export ran and the answer is that it was asked.
    local status = q.status()
    if not status or status.armor then return true end
    local refusal = status.refusals.armor
    return nil, refusal and refusal.text or "the armour override is not on"
  end, done)
end

--- Runs fn on the game thread, where the functions that change the engine (mount, unmount,
--- scenario_add, scenario_place, scenario_remove, engine, stage_variant, unstage_variant,
--- team_armor) run at once and return their results. From the main chunk, a key bind or an async
--- loop, fn is queued with the loader's ExecuteInGameThread and runs at a coming tick; on the game
--- thread (inside this library's game-thread callbacks, or wherever the loader's IsInGameThread
--- says so) it runs at once. Nothing waits for it. Without the loader's ExecuteInGameThread, fn
--- runs at once. An error inside fn (any value) is returned as text when it ran at once, printed
--- when queued.
---@param fn fun()
---@return true|"pending"|nil ran true when fn ran at once, "pending" when queued
---@return string? err
function q.on_game_thread(fn)
  if type(fn) ~= "function" then return nil, "on_game_thread takes a function, not " .. tostring(fn) end
  local status, err = game_thread(fn)
  if status == "pending" then return "pending" end
  if not status then return nil, message_of(err) end
  return true
end

-- Nothing here raises: a mistake of this library's own comes back as nil and its message, like
-- any other failure, instead of stopping the mod.
for name, f in pairs(q) do
  if type(f) == "function" then
    q[name] = function(...)
      local results = table.pack(pcall(f, ...))
      if not results[1] then return nil, ("quellix.%s failed: %s"):format(name, message_of(results[2])) end
      return table.unpack(results, 2, results.n)
    end
  end
end

return q
