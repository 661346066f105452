-- An add or a place the engine fails under, at each of its allocations in turn and with the
-- frontend down or refusing: the engine holds exactly what it held before, the log says why,
-- and the same request once the fault is gone succeeds in full.
local function request() return game.levels_table() .. " " .. game.campaign_list() .. " NEW1 B40" end

local function state()
  return { snapshot = game.content_snapshot(), stray = game.alloc_live() - game.content_blocks(),
           bad = game.alloc_bad_frees() }
end

local function same(before, what)
  local now = state()
  assert(now.snapshot == before.snapshot, what .. ": engine memory changed")
  assert(now.stray == before.stray, what .. ": a block was lost or kept")
  assert(now.bad == before.bad, what .. ": a block was freed that the engine never gave")
end

local function last_line() return game.log():match("([^\n]*)\n$") end

-- Shapes that make the add grow nothing, the slot array, the campaign list, or both.
local shapes = {
  { "nothing grows", { list_capacity = 20 } },
  { "the slots grow", { slot_capacity = 10, list_capacity = 20 } },
  { "the list grows", { list_capacity = 10 } },
  { "both grow", { slot_capacity = 10, list_capacity = 10 } },
  { "one bucket", { buckets = 1, slot_capacity = 10, list_capacity = 10 } },
}
for _, s in ipairs(shapes) do
  local what, shape = s[1], s[2]
  local n, failures = 1, 0
  while true do
    game.content_reset(shape)
    local before = state()
    game.alloc_fail(n)
    local reply = quellix_map_call("quellix_scenario_add", request())
    game.alloc_fail(0)
    if reply == "ok added" then break end
    local label = what .. ", allocation " .. n
    assert(reply == "error out of memory", label .. ": " .. tostring(reply))
    assert(last_line() == "scenario NEW1: out of memory", label .. ": " .. last_line())
    same(before, label)
    assert(quellix_map_call("quellix_scenario_add", request()) == "ok added", label .. ": the retry")
    assert(game.row("NEW1") and game.campaign()[#game.campaign()] == "NEW1", label)
    assert(game.frontend_value("NEW1") == game.frontend_value("B40"), label .. ": the frontend item")
    failures, n = failures + 1, n + 1
  end
  assert(failures >= 2, what .. ": only " .. failures .. " allocation(s) failed")
end

-- The frontend, the add's last step.
for _, mode in ipairs({ "down", "refuse" }) do
  game.content_reset({ slot_capacity = 10, list_capacity = 10 })
  game.frontend(mode)
  local before = state()
  local reason = mode == "down" and "the frontend levels subsystem is not up"
    or "the frontend levels subsystem did not take the row"
  assert(quellix_map_call("quellix_scenario_add", request()) == "error " .. reason, mode)
  assert(last_line() == "scenario NEW1: " .. reason, last_line())
  same(before, mode)
  assert(game.row("B40").refs[1] == 1, mode .. ": the source row keeps its references")
  game.frontend("up")
  assert(quellix_map_call("quellix_scenario_add", request()) == "ok added", mode .. ": the retry")
  assert(game.row("NEW1") and game.frontend_value("NEW1"), mode)
end

-- A place that pads the list past its capacity: its one allocation failing changes nothing.
game.content_reset()
local list = game.campaign_list()
local before = state()
game.alloc_fail(1)
assert(quellix_map_call("quellix_scenario_place", list .. " A30 40") == "error out of memory")
game.alloc_fail(0)
assert(last_line() == "place A30: out of memory", last_line())
same(before, "place")
assert(quellix_map_call("quellix_scenario_place", list .. " A30 40") == "ok 40")
assert(#game.campaign() == 41 and game.campaign()[41] == "A30" and game.campaign()[2] == "B40")
