-- Addresses a script hands over by mistake. Not memory at all: the zero page, memory no one
-- holds, a read-only page, a page that ends before the object would. Memory, but not the object:
-- every address from 64 bytes before to 64 bytes after the levels table and the campaign list,
-- the two swapped, one object for both, and each object after the game freed it. Each is
-- answered with an error and a log line, nothing is read through it or written, and the game
-- lives on.
local function hex_plus(address, offset)
  return ("%x"):format(tonumber(address, 16) + offset)
end

local function check(handler, request, reply, line)
  local before, bad = game.content_snapshot(), game.alloc_bad_frees()
  local got = quellix_map_call(handler, request)
  assert(got == reply, handler .. " " .. request .. ": " .. tostring(got))
  assert(game.content_snapshot() == before, handler .. ": engine memory changed for " .. request)
  assert(game.alloc_bad_frees() == bad, handler .. ": a bad free for " .. request)
  assert(game.bad_memory_intact(), handler .. ": the bad memory was written for " .. request)
  assert(game.log():sub(-#line - 1) == line .. "\n", request .. "\n" .. game.log():sub(-300))
end

game.content_reset()
for _, kind in ipairs({ "zero-page", "unmapped", "read-only", "short" }) do
  local bad = game.bad_address(kind)
  local levels, list = game.levels_table(), game.campaign_list()
  local reply = "error " .. bad .. " is not writable engine memory"
  check("quellix_scenario_add", bad .. " " .. list .. " NEW1 B40", reply,
    "scenario NEW1: " .. bad .. " is not writable engine memory")
  check("quellix_scenario_add", levels .. " " .. bad .. " NEW1 B40", reply,
    "scenario NEW1: " .. bad .. " is not writable engine memory")
  check("quellix_scenario_place", bad .. " A30 2", reply, "place A30: " .. bad .. " is not writable engine memory")
end
-- The modder's first guess, from the issue that asked for this.
check("quellix_scenario_add", "1234 " .. game.campaign_list() .. " Q81 B40", "error 1234 is not writable engine memory",
  "scenario Q81: 1234 is not writable engine memory")
check("quellix_scenario_place", "1234 Q82 1", "error 1234 is not writable engine memory",
  "place Q82: 1234 is not writable engine memory")

-- Near misses, in writable memory.
local levels, list = game.levels_table(), game.campaign_list()
-- The reply and the log line name the object asked for and, in brackets, what did not look right.
local function not_a(address, what, line_start)
  return "error " .. address .. " does not hold " .. what .. " (", line_start .. address .. " does not hold " .. what .. " ("
end
local function check_wrong(handler, request, address, what, line_start)
  local reply, line = not_a(address, what, line_start)
  local before, bad = game.content_snapshot(), game.alloc_bad_frees()
  local got = quellix_map_call(handler, request)
  assert(got:sub(1, #reply) == reply and got:sub(-1) == ")", handler .. " " .. request .. ": " .. tostring(got))
  assert(game.content_snapshot() == before, handler .. ": engine memory changed for " .. request)
  assert(game.alloc_bad_frees() == bad, handler .. ": a bad free for " .. request)
  local last = game.log():match("([^\n]*)\n$")
  assert(last:sub(1, #line) == line, request .. "\n" .. last)
end
local tried = 0
for offset = -64, 64 do
  if offset ~= 0 then
    local near_levels, near_list = hex_plus(levels, offset), hex_plus(list, offset)
    check_wrong("quellix_scenario_add", near_levels .. " " .. list .. " NEW1 B40", near_levels, "a levels table",
      "scenario NEW1: ")
    check_wrong("quellix_scenario_add", levels .. " " .. near_list .. " NEW1 B40", near_list, "a campaign list",
      "scenario NEW1: ")
    check_wrong("quellix_scenario_place", near_list .. " A30 2", near_list, "a campaign list", "place A30: ")
    tried = tried + 3
  end
end
assert(tried == 128 * 3)
check_wrong("quellix_scenario_add", list .. " " .. levels .. " NEW1 B40", list, "a levels table", "scenario NEW1: ")
check_wrong("quellix_scenario_add", levels .. " " .. levels .. " NEW1 B40", levels, "a campaign list", "scenario NEW1: ")
check_wrong("quellix_scenario_add", list .. " " .. list .. " NEW1 B40", list, "a levels table", "scenario NEW1: ")
check_wrong("quellix_scenario_place", levels .. " A30 2", levels, "a campaign list", "place A30: ")

-- Objects the game has freed: the allocator's links over their first bytes give them away.
local stale_levels = game.free_object("table")
check_wrong("quellix_scenario_add", stale_levels .. " " .. list .. " NEW1 B40", stale_levels, "a levels table",
  "scenario NEW1: ")
game.content_reset()
local stale_list = game.free_object("list")
check_wrong("quellix_scenario_add", game.levels_table() .. " " .. stale_list .. " NEW1 B40", stale_list,
  "a campaign list", "scenario NEW1: ")
check_wrong("quellix_scenario_place", stale_list .. " A30 2", stale_list, "a campaign list", "place A30: ")
assert(game.alloc_bad_frees() == 0)

-- The right addresses still work.
game.content_reset()
assert(quellix_map_call("quellix_scenario_add", game.levels_table() .. " " .. game.campaign_list() .. " Q81 B40")
  == "ok added")
assert(quellix_map_call("quellix_scenario_place", game.campaign_list() .. " Q81 1") == "ok 1")
