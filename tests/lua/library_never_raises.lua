-- sandbox: --mod $ROOT/lua
-- Every function of the library, given what a mod might hand it by mistake (lists with holes,
-- wrong types inside a list, arguments of a type it does not take), returns nil and a reason;
-- none raises, so a mistake never stops the mod.
local q = require("quellix")
assert(q.open())

local holes = { nil, "x" }
local sparse = { "a", nil, "c" }
local keyed = { "a", name = "b" }
local odd = setmetatable({}, { __index = function() error("a table that raises when read") end })
local cases = {
  { "mount", { holes } }, { "mount", { sparse } }, { "mount", { keyed } }, { "mount", { { 1, 2 } } },
  { "mount", { 42 } }, { "mount", { odd } }, { "mount", { { "ok.pak", { "nested" } } } },
  { "unmount", { holes } }, { "unmount", { sparse } }, { "unmount", { { true } } }, { "unmount", { print } },
  { "worlds_known", { holes } }, { "worlds_known", { sparse } }, { "worlds_known", { { "Arena", 3 } } },
  { "worlds_known", { "Arena" } }, { "worlds_known", { keyed } }, { "worlds_known", { odd } },
  { "scenario_add", { "levels" } }, { "scenario_add", { { levels = {}, list = 1, code = "A", source = "B" } } },
  { "scenario_add", { { levels = 1, list = 2, code = 3, source = "B" } } },
  { "scenario_add", { { levels = 1, list = 2, code = "A", source = {} } } }, { "scenario_add", { odd } },
  { "scenario_place", { 5 } }, { "scenario_place", { { list = 1, code = "A", index = "two" } } },
  { "scenario_place", { { list = 1, code = "A", index = 1.5 } } }, { "scenario_place", { odd } },
  { "engine", { 1 } }, { "engine", { {} } }, { "stage_variant", { {} } }, { "stage_variant", { 7 } },
  { "team_armor", { "yes" } }, { "team_armor", { nil } },
}
for i, c in ipairs(cases) do
  local name, args = c[1], c[2]
  local ok, value, reason = pcall(q[name], table.unpack(args, 1, #args))
  assert(ok, ("case %d: q.%s raised: %s"):format(i, name, tostring(value)))
  assert(value == nil and type(reason) == "string" and reason ~= "",
    ("case %d: q.%s gave %s, %s"):format(i, name, tostring(value), tostring(reason)))
end
local _, reason = q.mount(holes)
assert(reason == "the pak paths are not a list: it has holes (1 items under keys up to 2)", reason)
_, reason = q.worlds_known(keyed)
assert(reason == "the names are not a list: it has the key name", reason)
