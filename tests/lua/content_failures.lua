-- Requests the live-content handlers refuse, from a script: each answer, and engine memory as it
-- was before (every structure compared whole, and no block the engine does not hold).
local function check(shape, handler, request, expected)
  game.content_reset(shape)
  local before, stray = game.content_snapshot(), game.alloc_live() - game.content_blocks()
  local reply = quellix_map_call(handler, request(game.levels_table(), game.campaign_list()))
  assert(reply == expected, handler .. ": " .. tostring(reply) .. " instead of " .. expected)
  assert(game.content_snapshot() == before, handler .. ": engine memory changed for " .. expected)
  assert(game.alloc_live() - game.content_blocks() == stray, handler .. ": a stray block for " .. expected)
end

local function add(text)
  return function(levels, list) return (text:gsub("T", levels):gsub("L", list)) end
end

local add_cases = {
  { {}, add(""), "error a malformed scenario_request.txt" },
  { {}, add("T L NEW1"), "error a malformed scenario_request.txt" },
  { {}, add("0 L NEW1 B40"), "error a malformed scenario_request.txt" },
  { {}, add("T 0 NEW1 B40"), "error a malformed scenario_request.txt" },
  { {}, add("T L new1 B40"), "error not a map code" },
  { {}, add("T L NEW.1 B40"), "error not a map code" },
  { {}, add("T L NEW1 Z99"), "error no Z99 row to clone" },
}
for _, c in ipairs(add_cases) do check(c[1], "quellix_scenario_add", c[2], c[3]) end

local remove_cases = {
  { {}, add("T L"), "error a malformed remove_request.txt" },
  { {}, add("T L B40"), "error B40 is a row the game shipped, not one this module added; it stays" },
  { { removed = { "A30" } }, add("T L A30"), "error no A30 row to remove" },
  { {}, add("T L b40"), "error not a map code" },
}
for _, c in ipairs(remove_cases) do check(c[1], "quellix_scenario_remove", c[2], c[3]) end

local place_cases = {
  { {}, add(""), "error a malformed place_request.txt" },
  { {}, add("0 B40 3"), "error a malformed place_request.txt" },
  { {}, add("L NEW1 3"), "error the map is not in the campaign list" },
  { {}, add("L A30 4097"), "error index out of range" },
  { { list = { "A10", "A30", "C10" } }, add("L A30 7"), "error no B40 handle to pad with" },
  { {}, add("L A30 12 no-padding"), "error index 12 is past the end of the campaign list (10 maps) and no-padding was asked" },
  { {}, add("L A30 3 sideways"), "error sideways is no option of a place (insert, no-padding)" },
}
for _, c in ipairs(place_cases) do check(c[1], "quellix_scenario_place", c[2], c[3]) end

