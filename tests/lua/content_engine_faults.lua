-- The engine under an add: an item the frontend already holds under the new row's key, and
-- engine names whose second half is not zero. (Its allocator failing: content_all_or_nothing.lua.)
local function request() return game.levels_table() .. " " .. game.campaign_list() .. " NEW1 B40" end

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
