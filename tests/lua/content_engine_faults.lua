-- The engine failing under an add: its allocator giving nothing at each allocation the add
-- makes, an item the frontend already holds under the new row's key, and engine names whose
-- second half is not zero.
local function request() return game.levels_table() .. " " .. game.campaign_list() .. " NEW1 B40" end

-- Allocations of an add, in order: the clone, the copy of its code, then a grown slot array or
-- a grown campaign list when either is full.
local cases = {
  { "the clone", {}, 1, false },
  { "the copy of the code", {}, 2, false },
  { "the grown slot array", { slot_capacity = 10, list_capacity = 20 }, 3, false },
  { "the grown campaign list", { list_capacity = 10 }, 3, true },
}
for _, c in ipairs(cases) do
  local what, shape, n, row_stays = c[1], c[2], c[3], c[4]
  game.content_reset(shape)
  local before, stray, bad = game.content_snapshot(), game.alloc_live() - game.content_blocks(), game.alloc_bad_frees()
  game.alloc_fail(n)
  local reply = quellix_map_call("quellix_scenario_add", request())
  game.alloc_fail(0)
  assert(reply == "error out of memory", what .. ": " .. tostring(reply))
  assert(game.alloc_live() - game.content_blocks() == stray, what .. ": a block was lost")
  assert(game.alloc_bad_frees() == bad, what .. ": a block was freed that the engine never gave")
  if row_stays then
    -- The row went in before the list failed to grow; asked again, it is present.
    assert(game.row("NEW1") and #game.campaign() == 10, what)
    assert(game.log():find("scenario NEW1: out of memory\n", 1, true), game.log())
    assert(quellix_map_call("quellix_scenario_add", request()) == "ok present", what)
    assert(game.campaign()[11] == "NEW1", what)
  else
    assert(game.content_snapshot() == before, what .. ": engine memory changed")
  end
end
-- An item the frontend already holds under NEW1's key keeps its value, and no second comes.
game.content_reset()
game.frontend_item("3a5dd923e26c77ee57b780e08e5789bc", string.rep("5a", 16))
local items = game.frontend_items()
assert(quellix_map_call("quellix_scenario_add", request()) == "ok added")
assert(game.frontend_items() == items)
assert(game.frontend_value("NEW1") == string.rep("5a", 16), game.frontend_value("NEW1"))

-- Names carrying a number in their second half: A10, A30, A50 and A11 share the first half and
-- so a bucket; the add and the place must tell them apart by both halves.
game.name_numbers(true)
game.content_reset()
local levels, list = game.levels_table(), game.campaign_list()
assert(quellix_map_call("quellix_scenario_add", levels .. " " .. list .. " A11 A30") == "ok added")
assert(game.row("A11").package == "/Game/Levels/Halo1/Solo/A11/A11", game.row("A11").package)
assert(game.row("A30").refs[1] == 2 and game.row("A10").refs[1] == 1)
assert(quellix_map_call("quellix_scenario_add", levels .. " " .. list .. " A11 B40") == "ok present")
assert(quellix_map_call("quellix_scenario_place", list .. " A11") == "ok 10")
assert(quellix_map_call("quellix_scenario_place", list .. " A50 0") == "ok 0")
local campaign = game.campaign()
assert(campaign[1] == "A50" and campaign[3] == "A10" and campaign[11] == "A11", table.concat(campaign, ","))
game.name_numbers(false)
