-- sandbox: --mod $ROOT/lua
-- A mod that adds scenarios, places them and then takes everything back, its calls queued onto
-- the game thread from the main chunk as a mod makes them: afterwards the campaign, the
-- frontend's items and every row the engine reaches are as before it started, the status lists
-- no scenario, and the game thread, reading the campaign every tick, never read a torn or freed
-- structure. A shipped row is refused. An add whose world no container holds warns, and says so
-- in the status. With the allocator holding freed blocks back, and reusing them at once.
local q = require("quellix")
local utoc = require("utoc")
local indexed = require("indexed")

local function seen()
  local rows, items = {}, {}
  for _, code in ipairs(game.campaign()) do
    local row = game.row(code)
    rows[#rows + 1] = row and (row.package .. row.key .. row.refs[1] .. row.refs[2]) or "-"
    items[#items + 1] = game.frontend_value(code) or "-"
  end
  return table.concat(game.campaign(), ",") .. "|" .. table.concat(rows, ",") .. "|" .. table.concat(items, ",")
    .. "|" .. game.frontend_items()
end

-- Runs the queued calls; every callback's results, in order.
local function drain(expected, results)
  for _ = 1, 500 do
    if #results >= expected then return end
    game.wait_ticks(1)
  end
  error(("%d of %d calls answered"):format(#results, expected))
end

utoc.write(game.paks_dir() .. "pakchunk20-Windows.utoc", { "Levels/Halo1/Solo/Q1/Q1.umap" })
assert(q.open())
indexed()  -- the worlds are indexed on the module's own thread

for _, mode in ipairs({ "quarantine", "reuse" }) do
  game.alloc_mode(mode)
  game.content_reset()
  local levels, list = game.levels_table(), game.campaign_list()
  local before, faults = seen(), game.thread_faults()
  local results = {}
  local function keep(...) results[#results + 1] = table.pack(...) end
  local codes = { "Q1", "Q2", "Q3", "Q4", "Q5" }
  for i, code in ipairs(codes) do
    assert(q.scenario_add({ levels = levels, list = list, code = code, source = i % 2 == 0 and "A10" or "B40" }, keep)
      == "pending")
    assert(q.scenario_place({ list = list, code = code, index = i - 1, insert = true }, keep) == "pending")
  end
  drain(2 * #codes, results)
  -- Q1's world is in a container; the others' are not, and each says which world it expects.
  assert(results[1][1] == "added" and results[1][2] == nil, tostring(results[1][2]))
  assert(results[3][1] == "added" and results[3][2] ==
    "no container holds /Game/Levels/Halo1/Solo/Q2/Q2; mount a pak with it before the map loads", tostring(results[3][2]))
  for i = 2, #results, 2 do assert(results[i][1] == i // 2 - 1, mode .. ": place " .. tostring(results[i][2])) end
  assert(table.concat(game.campaign(), ","):find("^Q1,Q2,Q3,Q4,Q5,A10"), table.concat(game.campaign(), ","))
  local status = assert(q.status())
  assert(#status.scenarios == 5 and status.scenarios[1].warning == nil and
    status.scenarios[2].warning:find("/Game/Levels/Halo1/Solo/Q2/Q2", 1, true), mode)

  -- A shipped row stays, and says why.
  results = {}
  q.scenario_remove({ levels = levels, list = list, code = "B40" }, keep)
  for _, code in ipairs(codes) do q.scenario_remove({ levels = levels, list = list, code = code }, keep) end
  drain(1 + #codes, results)
  assert(results[1][1] == nil and results[1][2] == "B40 is a row the game shipped, not one this module added; it stays",
    tostring(results[1][2]))
  for i = 2, #results do assert(results[i][1] == true, mode .. ": " .. tostring(results[i][2])) end
  assert(seen() == before, mode .. ": the content is not as before:\n" .. seen() .. "\n" .. before)
  for _, code in ipairs(codes) do assert(game.row(code) == nil, code) end
  assert(game.row_map_check() == nil, game.row_map_check())
  assert(#assert(q.status()).scenarios == 0, mode .. ": the status still lists a scenario")
  assert(game.thread_faults() == faults, mode .. ": " .. (game.thread_faults() - faults) .. " thread fault(s)")
  assert(game.alloc_bad_frees() == 0)
end
game.alloc_mode("quarantine")

-- Arguments the request could not carry are refused before the module sees them.
local value, err = q.scenario_remove({ levels = 0, list = 1, code = "Q1" })
assert(value == nil and err == "the levels address is 0", err)
value, err = q.scenario_remove({ levels = 1, list = 1, code = "q1" })
assert(value == nil and err:find("not a map code", 1, true), err)
value, err = q.scenario_place({ list = 1, code = "Q1", index = 1, insert = "yes" })
assert(value == nil and err == "insert is true or false, not yes", err)
