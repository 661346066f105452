-- Engine addresses in a request that are not writable engine memory: the zero page, memory no
-- one holds, a read-only page, and a page that ends before the object would. Each is answered
-- with an error and a log line, and nothing is read or written there.
local function check(handler, request, address, line)
  game.content_reset()
  local before = game.content_snapshot()
  local reply = quellix_map_call(handler, request)
  assert(reply == "error " .. address .. " is not writable engine memory", handler .. ": " .. tostring(reply))
  assert(game.content_snapshot() == before, handler .. ": engine memory changed for " .. request)
  assert(game.bad_memory_intact(), handler .. ": the bad memory was written for " .. request)
  assert(game.log():sub(-#line - 1) == line .. "\n", game.log())
end

for _, kind in ipairs({ "zero-page", "unmapped", "read-only", "short" }) do
  local bad = game.bad_address(kind)
  local levels, list = game.levels_table(), game.campaign_list()
  check("quellix_scenario_add", bad .. " " .. list .. " NEW1 B40", bad,
    "scenario NEW1: " .. bad .. " is not writable engine memory")
  check("quellix_scenario_add", levels .. " " .. bad .. " NEW1 B40", bad,
    "scenario NEW1: " .. bad .. " is not writable engine memory")
  check("quellix_scenario_place", bad .. " A30 2", bad, "place A30: " .. bad .. " is not writable engine memory")
end

-- The modder's first guess, from the issue that asked for this.
check("quellix_scenario_add", "1234 " .. game.campaign_list() .. " Q81 B40", "1234",
  "scenario Q81: 1234 is not writable engine memory")
check("quellix_scenario_place", "1234 Q82 1", "1234", "place Q82: 1234 is not writable engine memory")

-- The right addresses still work.
game.content_reset()
assert(quellix_map_call("quellix_scenario_add", game.levels_table() .. " " .. game.campaign_list() .. " Q81 B40")
  == "ok added")
assert(quellix_map_call("quellix_scenario_place", game.campaign_list() .. " Q81 1") == "ok 1")
