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

-- Names carrying a number in their second half, as the engine names "X_1": X_1, X_2 and a new X
-- share the first half and so a bucket; the add and the place must tell them apart by both halves.
game.content_reset({ rows = { "A10", "B40", "X_1", "X_2" } })
local levels, list = game.levels_table(), game.campaign_list()
assert(quellix_map_call("quellix_scenario_add", levels .. " " .. list .. " X X_2") == "ok added")
assert(game.row("X").package == "/Game/Levels/Halo1/Solo/X/X", game.row("X").package)
assert(game.row("X_2").refs[1] == 2 and game.row("X_1").refs[1] == 1)
assert(quellix_map_call("quellix_scenario_add", levels .. " " .. list .. " X B40") == "ok present")
assert(quellix_map_call("quellix_scenario_place", list .. " X") == "ok 4")
assert(quellix_map_call("quellix_scenario_place", list .. " X_2 0") == "ok 0")
local campaign = game.campaign()
assert(campaign[1] == "X_2" and campaign[4] == "A10" and campaign[5] == "X", table.concat(campaign, ","))
