-- A scenario added and placed from a script, through the request files and through
-- quellix_map_call: the campaign, the row, its key and reference counts, the frontend item.
local dir = game.module_dir()

local function through_files(handler, request_name, reply_name, request)
  local file = assert(io.open(dir .. request_name, "wb"))
  file:write(request)
  file:close()
  _G[handler]()
  file = assert(io.open(dir .. reply_name, "rb"))
  local reply = file:read("a")
  file:close()
  return reply
end

local levels, list = game.levels_table(), game.campaign_list()
local stray = game.alloc_live() - game.content_blocks()
assert(#game.campaign() == 10 and game.campaign()[5] == "B40")
assert(game.frontend_items() == 10)

-- Through the request file, with the line ends a Windows editor leaves.
local reply = through_files("quellix_scenario_add", "scenario_request.txt", "scenario_reply.txt",
  levels .. " " .. list .. " NEW1 B40\r\n")
assert(reply == "ok added", reply)
local campaign = game.campaign()
assert(#campaign == 11 and campaign[11] == "NEW1", table.concat(campaign, ","))
local row = assert(game.row("NEW1"))
assert(row.package == "/Game/Levels/Halo1/Solo/NEW1/NEW1", row.package)
assert(row.key == "3a5dd923e26c77ee57b780e08e5789bc", row.key)
assert(row.refs[1] == 2 and row.refs[2] == 2, row.refs[1] .. " " .. row.refs[2])
local source = game.row("B40")
assert(source.refs[1] == 2 and source.refs[2] == 2)
assert(game.frontend_items() == 11)
assert(game.frontend_value("NEW1") == game.frontend_value("B40"))

reply = through_files("quellix_scenario_place", "place_request.txt", "place_reply.txt", list .. " NEW1 2\n")
assert(reply == "ok 2", reply)
campaign = game.campaign()
assert(campaign[3] == "NEW1" and campaign[11] == "A50", table.concat(campaign, ","))

-- Through quellix_map_call: a second scenario, placed past the end of the list.
reply = quellix_map_call("quellix_scenario_add", levels .. " " .. list .. " NEW2 A10")
assert(reply == "ok added", reply)
row = assert(game.row("NEW2"))
assert(row.package == "/Game/Levels/Halo1/Solo/NEW2/NEW2", row.package)
assert(row.key == "875bd923e26b77ee0ab980e08e5889bc", row.key)
assert(row.refs[1] == 2 and row.refs[2] == 2)
assert(game.row("NEW1").refs[1] == 2, "another source's counts stay")

reply = quellix_map_call("quellix_scenario_place", list .. " NEW2 14")
assert(reply == "ok 14", reply)
campaign = game.campaign()
assert(#campaign == 15, #campaign)
assert(campaign[15] == "NEW2" and campaign[12] == "B40" and campaign[13] == "B40" and campaign[14] == "B40",
  table.concat(campaign, ","))
assert(campaign[3] == "NEW1")
assert(quellix_map_call("quellix_scenario_place", list .. " NEW2") == "ok 14")

-- Asked again, the scenario is there.
assert(quellix_map_call("quellix_scenario_add", levels .. " " .. list .. " NEW1 C10") == "ok present")
assert(game.row("C10").refs[1] == 1)
assert(#game.campaign() == 15)

local log = game.log()
assert(log:find("scenario NEW1: row added (cloned from B40), world /Game/Levels/Halo1/Solo/NEW1/NEW1\n", 1, true), log)
assert(log:find("place NEW1: index 10 -> 2 (list of 11)\n", 1, true), log)
assert(log:find("scenario NEW2: row added (cloned from A10), world /Game/Levels/Halo1/Solo/NEW2/NEW2\n", 1, true), log)
assert(log:find("place NEW2: index 11 -> 14 (list of 15)\n", 1, true), log)
assert(game.alloc_live() - game.content_blocks() == stray, "every block the module took is the engine's")
