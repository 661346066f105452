-- sandbox: --mod $ROOT/lua
-- Scenario adds queued onto the game thread from the main chunk, as a mod makes them, to tables
-- the engine laid out in every way that matters to an add: ten rows with 128 bits inline, 128
-- rows (the inline bits full), 129 and 160 rows (bits on the heap, full at 160), rows removed and
-- free slots left (a free list). Each add is answered "added" and leaves the row map as the
-- engine keeps it; at the end every row, old and new, is reached through the engine's own
-- lookup, and the game thread, reading the campaign every tick, never read a torn or freed
-- structure. With the allocator holding freed blocks back, and reusing them at once.
local q = require("quellix")

local function codes_of(n, prefix)
  local out = {}
  for i = 1, n do out[i] = i == 1 and "B40" or ("%s%d"):format(prefix, i) end
  return out
end

local layouts = {
  { what = "10 rows", shape = {}, adds = 2000 },
  { what = "128 rows", shape = { rows = codes_of(128, "R"), slot_capacity = 128, list_capacity = 128 }, adds = 200 },
  { what = "129 rows", shape = { rows = codes_of(129, "R"), slot_capacity = 129, list_capacity = 129 }, adds = 200 },
  { what = "160 rows", shape = { rows = codes_of(160, "R"), slot_capacity = 160, list_capacity = 160 }, adds = 200 },
  { what = "holes", shape = { rows = codes_of(40, "R"), removed = { "R3", "R17", "R40" }, free_slots = 4 }, adds = 200 },
}

for _, mode in ipairs({ "quarantine", "reuse" }) do
  game.alloc_mode(mode)
  for _, layout in ipairs(layouts) do
    local label = mode .. ", " .. layout.what
    game.content_reset(layout.shape)
    assert(game.row_map_check() == nil, label .. ": the fixture: " .. tostring(game.row_map_check()))
    local faults = game.thread_faults()
    local levels, list = game.levels_table(), game.campaign_list()
    local answered, problems, refused = 0, {}, {}
    for i = 1, layout.adds do
      local code = ("Q%d"):format(i)
      local queued = q.scenario_add({ levels = levels, list = list, code = code, source = "B40" }, function(result, err)
        answered = answered + 1
        if result ~= "added" then refused[#refused + 1] = code .. ": " .. tostring(err) end
        local problem = game.row_map_check()
        if problem then problems[#problems + 1] = code .. ": " .. problem end
      end)
      assert(queued == "pending", label .. ": " .. tostring(queued))
      if i % 50 == 0 then game.wait_ticks(1) end
    end
    for _ = 1, 500 do
      if answered == layout.adds then break end
      game.wait_ticks(1)
    end
    assert(answered == layout.adds, ("%s: %d of %d adds answered"):format(label, answered, layout.adds))
    assert(#refused == 0, label .. ": " .. table.concat(refused, "; ", 1, math.min(#refused, 3)))
    assert(#problems == 0, label .. ": " .. table.concat(problems, "; ", 1, math.min(#problems, 3)))
    assert(game.thread_faults() == faults, ("%s: %d thread fault(s)"):format(label, game.thread_faults() - faults))
    for i = 1, layout.adds do assert(game.row(("Q%d"):format(i)), ("%s: Q%d is not reached"):format(label, i)) end
    local removed = {}
    for _, code in ipairs(layout.shape.removed or {}) do removed[code] = true end
    for _, code in ipairs(layout.shape.rows or {}) do
      assert((game.row(code) == nil) == (removed[code] == true), label .. ": " .. code)
    end
    assert(game.alloc_bad_frees() == 0, label)
  end
end
game.alloc_mode("quarantine")
