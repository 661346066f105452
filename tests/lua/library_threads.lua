-- sandbox: --mod $ROOT/lua --loader current --seed 1
-- sandbox: --mod $ROOT/lua --loader old --seed 2
-- sandbox: --mod $ROOT/lua --loader current --method ProcessEvent --seed 3
-- sandbox: --mod $ROOT/lua --loader old --method ProcessEvent --seed 4
-- The library on every loader thread at once. Key binds and an async loop make 3,000 library
-- calls while the game thread runs the library's own callbacks, the loader switching threads
-- every few hundred Lua instructions: every call off the game thread is queued, none reads or
-- changes the engine there, and the game thread sees no change it did not make. A callback
-- that makes the game call a function (so that the loader drains its queue again inside it)
-- and a callback that raises an error whose text cannot be made change none of that.
local q = require("quellix")

-- Every export call, checked for the thread it runs on (game.thread() is the stand-in's own
-- answer, whatever the loader tells scripts).
local ENGINE_HANDLERS = { quellix_mount_paks = true, quellix_unmount_paks = true, quellix_scenario_add = true,
                          quellix_scenario_place = true, quellix_unstage = true }
local ENGINE_EXPORTS = { quellix_megalo_on = true, quellix_forge_on = true, quellix_megalo_off = true,
                         quellix_megalo_variant = true, quellix_megalo_variant_hex = true,
                         quellix_team_armor_on = true, quellix_team_armor_off = true }
local off_thread = {}
local real_loadlib = package.loadlib
package.loadlib = function(path, name) -- luacheck: ignore 122
  local f, err = real_loadlib(path, name)
  if not f then return f, err end
  return function(...)
    local where = game.thread()
    if where ~= "game" then
      local handler, request = ...
      local engine = ENGINE_EXPORTS[name] or name == "quellix_map_call" and
        (ENGINE_HANDLERS[handler] or handler == "quellix_status" and request ~= "module")
      if engine then off_thread[#off_thread + 1] = ("%s %s on the %s thread"):format(name, tostring(handler), where) end
    end
    return f(...)
  end
end

local list = game.campaign_list()
local codes = { "A10", "B40" }
local faults, changes = game.thread_faults(), game.off_thread_changes()

-- The game thread keeps running the library's work: a loop that places maps, each time in a
-- callback of the library's.
local game_rounds, game_pending = 0, 0
LoopInGameThreadWithDelay(1, function()
  q.on_game_thread(function()
    for i = 1, 4 do
      local index = q.scenario_place({ list = list, code = codes[i % 2 + 1], index = i % 3 })
      if index == "pending" then game_pending = game_pending + 1 end
    end
    game_rounds = game_rounds + 1
  end)
  return game_rounds >= 400
end)

-- 1,500 calls from key binds and 1,500 from an async loop, each with a callback for its result.
-- Each thread counts in its own table: an increment is not one Lua instruction, and two loader
-- threads that count in one variable lose counts.
local asked, ran_at_once, answered = {}, {}, 0
local refused = {}
local function answer(value, err)
  if value == nil then refused[#refused + 1] = err end
  answered = answered + 1
end
local function calls(where, n)
  for i = 1, n do
    local result
    if i % 10 == 0 then
      result = q.team_armor(i % 20 == 0, answer)
    elseif i % 25 == 1 then
      result = q.engine(i % 50 == 1 and "megalo" or "shipped", answer)
    else
      result = q.scenario_place({ list = list, code = codes[i % 2 + 1], index = i % 5 }, answer)
    end
    asked[where] = (asked[where] or 0) + 1
    if result ~= "pending" then ran_at_once[where] = (ran_at_once[where] or 0) + 1 end
  end
end
RegisterKeyBind(Key.F5, function() calls("key bind", 50) end)
local loops = 0
LoopAsync(2, function()
  calls("async loop", 50)
  loops = loops + 1
  return loops >= 30
end)
for _ = 1, 30 do
  game.press_key("F5")
  game.wait_ticks(2)
end

-- A library callback in which the game calls a function: the loader drains its queue again
-- inside it, running callbacks of the library's queued meanwhile. What the outer callback calls
-- afterwards still runs at once.
local nested = game.loader().method == "ProcessEvent"
local inner_ran, outer = 0, nil
q.on_game_thread(function()
  for _ = 1, 2000 do
    if inner_ran == 3 or not nested then break end
    game.call_function("/Script/Engine.PlayerController:ClientRestart")
  end
  outer = table.pack(inner_ran, q.scenario_place({ list = list, code = "B40", index = 0 }))
end)
for _ = 1, 3 do q.on_game_thread(function() inner_ran = inner_ran + 1 end) end

-- A callback that raises an error object whose __tostring raises too.
local unprintable = setmetatable({}, { __tostring = function() error("no text for this error") end })
q.on_game_thread(function() error(unprintable) end)
local at_once
q.on_game_thread(function() at_once = table.pack(q.on_game_thread(function() error(unprintable) end)) end)

for _ = 1, 20000 do
  if answered == 3000 and game_rounds >= 400 and outer and at_once then break end
  game.wait_ticks(5)
end
-- After all that, a call from here is still queued.
local last = q.scenario_place({ list = list, code = "A10", index = 0 }, answer)
game.wait_ticks(3)

assert(#off_thread == 0, #off_thread .. " engine calls off the game thread, first " .. tostring(off_thread[1]))
assert(next(ran_at_once) == nil, ("calls off the game thread that ran at once: %s from key binds, %s from the async loop")
  :format(ran_at_once["key bind"], ran_at_once["async loop"]))
assert(game.thread_faults() == faults, (game.thread_faults() - faults) .. " thread fault(s)")
local changed, first_change = game.off_thread_changes()
assert(changed == changes, ("%d change(s) of the content off the game thread, first: %s"):format(changed - changes,
  tostring(first_change)))
assert(asked["key bind"] == 1500 and asked["async loop"] == 1500)
assert(answered == 3001, answered .. " of 3001 calls answered")
assert(#refused == 0, #refused .. " calls refused, first " .. tostring(refused[1]))
assert(last == "pending", "after the callbacks that raised, a call from the main chunk ran at once: " .. tostring(last))
assert(game_pending == 0, game_pending .. " calls inside the library's game-thread callbacks were queued")
assert(outer and (outer[1] == 3 or not nested), "the nested drain ran " .. tostring(outer and outer[1]) .. " of 3 callbacks")
assert(outer[2] == 0, "after a nested drain: " .. tostring(outer[2]) .. ", " .. tostring(outer[3]))
assert(at_once[1] == nil and at_once[2]:find("cannot be turned into text", 1, true), tostring(at_once[2]))
print(("3,000 calls from a key bind and an async loop, %d game-thread rounds, seed %d"):format(game_rounds,
  game.loader().seed))
