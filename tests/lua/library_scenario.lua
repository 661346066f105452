-- sandbox: --mod $ROOT/lua
-- The library's campaign functions: addresses as integers or hexadecimal text, the results as
-- Lua values, the module's refusals and the library's own argument checks as nil and a reason.
local q = require("quellix")
local in_game = require("in_game")

local levels_text, list_text = game.levels_table(), game.campaign_list()
local levels, list = tonumber(levels_text, 16), tonumber(list_text, 16)

local function refused(want, value, err)
  assert(value == nil, ("expected a refusal (%s), got %s"):format(want, tostring(value)))
  assert(err and err:find(want, 1, true), ("reason %q, wanted %q"):format(tostring(err), want))
end

in_game(q, function()
  assert(q.scenario_add({ levels = levels, list = list, code = "Q10", source = "B40" }) == "added")
  assert(game.row("Q10").package == "/Game/Levels/Halo1/Solo/Q10/Q10")
  local campaign = game.campaign()
  assert(campaign[#campaign] == "Q10")
  -- The same scenario again, with the addresses as text in both forms.
  assert(q.scenario_add({ levels = "0x" .. levels_text, list = list_text:upper(), code = "Q10", source = "B40" }) == "present")
  assert(q.scenario_add({ levels = levels + 0.0, list = list, code = "Q11", source = "A10" }) == "added")

  assert(q.scenario_place({ list = list, code = "Q10", index = 2 }) == 2)
  assert(game.campaign()[3] == "Q10")
  assert(q.scenario_place({ list = "0x" .. list_text, code = "Q10" }) == 2, "no index: only the answer")
  assert(q.scenario_place({ list = list, code = "Q10", index = -5 }) == 2)
  local past = #game.campaign() + 3
  assert(q.scenario_place({ list = list, code = "Q11", index = past }) == past)
  assert(game.campaign()[past + 1] == "Q11")

  -- The module's refusals: its reply text without "error ".
  local function module_reason(handler, request)
    local reply = quellix_map_call(handler, request)
    assert(reply:sub(1, 6) == "error ", reply)
    return reply:sub(7)
  end
  refused(module_reason("quellix_scenario_add", ("%s %s Q12 Z99"):format(levels_text, list_text)),
    q.scenario_add({ levels = levels, list = list, code = "Q12", source = "Z99" }))
  refused(module_reason("quellix_scenario_place", ("%s Q99 1"):format(list_text)),
    q.scenario_place({ list = list, code = "Q99", index = 1 }))
  refused(module_reason("quellix_scenario_place", ("%s Q10 4097"):format(list_text)),
    q.scenario_place({ list = list, code = "Q10", index = 4097 }))
  refused("index out of range", q.scenario_place({ list = list, code = "Q10", index = 1 << 40 }))

  -- What the request could not carry, refused before the module sees it.
  local add_cases = {
    { { levels = 0, list = list, code = "Q12", source = "B40" }, "the levels address is 0" },
    { { levels = "0x000", list = list, code = "Q12", source = "B40" }, "the levels address is 0" },
    { { levels = levels, list = "zz", code = "Q12", source = "B40" }, "the list address is not an integer or hexadecimal text" },
    { { levels = levels, list = ("f"):rep(17), code = "Q12", source = "B40" }, "the list address is not" },
    { { levels = 1.5, list = list, code = "Q12", source = "B40" }, "the levels address is not" },
    { { list = list, code = "Q12", source = "B40" }, "the levels address is not" },
    { { levels = levels, list = list, code = "q12", source = "B40" }, "not a map code" },
    { { levels = levels, list = list, code = "Q1234567", source = "B40" }, "not a map code" },
    { { levels = levels, list = list, code = "Q12 B40", source = "B40" }, "not a map code" },
    { { levels = levels, list = list, code = "Q12" }, "the source is not a code" },
    { { levels = levels, list = list, code = "Q12", source = "B40 X" }, "the source is not a code" },
    { { levels = levels, list = list, code = "Q12", source = "B400000X" }, "the source is not a code" },
  }
  for _, case in ipairs(add_cases) do refused(case[2], q.scenario_add(case[1])) end
  refused("the arguments are not a table", q.scenario_add("Q12"))
  assert(game.row("Q12") == nil, "nothing was added by a refused call")

  local place_cases = {
    { { list = 0, code = "Q10" }, "the list address is 0" },
    { { list = list, code = "" }, "the code is not a code" },
    { { list = list, code = "Q10", index = 2.5 }, "the index is not an integer" },
    { { list = list, code = "Q10", index = "2" }, "the index is not an integer" },
  }
  for _, case in ipairs(place_cases) do refused(case[2], q.scenario_place(case[1])) end
  refused("the arguments are not a table", q.scenario_place(nil))
  assert(game.campaign()[3] == "Q10")
end)
