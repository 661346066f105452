-- sandbox: --mod $ROOT/lua
-- The library's calls that change the engine run on the game thread. From the main chunk they
-- check their arguments at once, queue the call and answer "pending"; the results reach a
-- callback given last. Inside q.on_game_thread they run at once. 2,000 adds and places made this
-- way from the main chunk, while the game thread reads the campaign every tick, leave no thread
-- fault and the engine holding what a full read expects.
local q = require("quellix")
local in_game = require("in_game")

local function request(code) return { levels = game.levels_table(), list = game.campaign_list(), code = code, source = "B40" } end

-- Queued from the main chunk: nothing changes until the game thread runs it.
local seen = {}
assert(q.scenario_add(request("Q1"), function(...) seen = table.pack(...) end) == "pending")
assert(game.row("Q1") == nil and seen.n == nil, "ran before the game thread took it")
game.wait_ticks(1)
assert(seen.n == 1 and seen[1] == "added", tostring(seen[1]))
assert(game.row("Q1") and game.frontend_value("Q1"))
-- Without a callback the result is not lost: the call happens, a failure is printed.
assert(q.scenario_place({ list = game.campaign_list(), code = "Q1", index = 0 }) == "pending")
game.wait_ticks(1)
assert(game.campaign()[1] == "Q1")
-- Arguments are checked at once, nothing is queued for them.
local value, err = q.scenario_add({ levels = 0, list = 1, code = "Q2", source = "B40" })
assert(value == nil and err == "the levels address is 0", err)
value, err = q.engine("turbo", function() error("never called") end)
assert(value == nil and err:find("unknown engine", 1, true))
value, err = q.team_armor(true, "not a function")
assert(value == nil and err == "team_armor: the last argument is not a function: not a function", err)
-- A failing call hands its reason to the callback.
q.scenario_add({ levels = game.levels_table(), list = game.campaign_list(), code = "Q4", source = "NONE" },
  function(...) seen = table.pack(...) end)
game.wait_ticks(1)
assert(seen[1] == nil and seen[2] == "no NONE row to clone", tostring(seen[2]))

-- Inside q.on_game_thread: at once, with the results, and nested calls run at once too.
in_game(q, function()
  assert(q.scenario_add(request("Q5")) == "added")
  assert(q.scenario_place({ list = game.campaign_list(), code = "Q5", index = 1 }) == 1)
  local inner
  assert(q.on_game_thread(function() inner = q.scenario_add(request("Q6")) end) == true)
  assert(inner == "added")
  local given
  assert(q.engine("megalo", function(asked) given = asked end) == true and given == true)
  assert(q.engine("shipped") == true)
end)

-- 2,000 adds that grow the row map, the campaign list and the frontend many times over, and
-- places that pad the list, all from the main chunk while the game thread ticks.
game.content_reset({ bit_capacity = 4096, slot_capacity = 16, list_capacity = 10 })
local faults = game.thread_faults()
local codes, answered = {}, 0
local function count_answer(result) if result then answered = answered + 1 end end
for i = 1, 2000 do
  local code = ("S%d"):format(i)
  codes[#codes + 1] = code
  assert(q.scenario_add(request(code), count_answer) == "pending")
  local index = i % 10 == 0 and #codes + 12 or i % 37
  assert(q.scenario_place({ list = game.campaign_list(), code = code, index = index }, count_answer) == "pending")
  if i % 25 == 0 then game.wait_ticks(1) end
end
for _ = 1, 200 do
  if answered == 4000 then break end
  game.wait_ticks(1)
end
assert(answered == 4000, answered .. " of 4000 calls answered")
assert(game.thread_faults() == faults, (game.thread_faults() - faults) .. " thread fault(s)")
local in_list = {}
for _, code in ipairs(game.campaign()) do in_list[code] = (in_list[code] or 0) + 1 end
local b40 = game.frontend_value("B40")
for _, code in ipairs(codes) do
  assert(game.row(code), code .. " has no row the engine reaches")
  assert(in_list[code] == 1, code .. " is in the campaign " .. tostring(in_list[code]) .. " times")
  assert(game.frontend_value(code) == b40, code .. " has no frontend item")
end
assert(game.alloc_bad_frees() == 0)

-- The same inside one game-thread callback: every result at once.
game.content_reset({ bit_capacity = 4096 })
in_game(q, function()
  for i = 1, 300 do
    assert(q.scenario_add(request(("T%d"):format(i))) == "added", i)
    assert(q.scenario_place({ list = game.campaign_list(), code = ("T%d"):format(i), index = i % 7 }) == i % 7)
  end
end)
assert(game.thread_faults() == faults)
