-- The team armour override seen from a script: the simulation's own pick, the forced classic
-- armour while on, its own again after off.
local classic = game.classic_id()
local own = {}
for _, definition in ipairs({1, 7, 0x2a}) do
  own[definition] = game.pick(definition)
  assert(own[definition] ~= classic, "the simulation's own answer differs from the classic one")
end
assert(game.pick(7, 1) == classic, "a request block with byte 25 set asks for the classic variant")
assert(game.sim_bytes(0x182F08, 8) == "f8e822f816008bd8")

quellix_team_armor_off()
assert(game.log() == "", "off without on says nothing")

quellix_team_armor_on()
for definition in pairs(own) do assert(game.pick(definition) == classic, definition) end
local word = game.sim_bytes(0x182F08, 8)
assert(word ~= "f8e822f816008bd8" and word:sub(1, 4) == "f8e8" and word:sub(13) == "8bd8", word)
quellix_team_armor_on()
assert(game.sim_bytes(0x182F08, 8) == word, "installed once")

-- The classic pick failing: each caller keeps its own.
game.set_classic_answer(0xFFFFFFFF)
assert(game.pick(7) == own[7])
game.set_classic_answer(classic)

quellix_team_armor_off()
for definition, id in pairs(own) do assert(game.pick(definition) == id, definition) end
assert(game.pick(7, 1) == classic)

local log = game.log()
local function count(text)
  local n = 0
  for _ in log:gmatch((text:gsub("%p", "%%%0"))) do n = n + 1 end
  return n
end
assert(count("team armour: hook installed, sim +182f09 -> stub ") == 1, log)
assert(count("team armour: ON, every Spartan wears Mk V Classic") == 1, log)
assert(count("team armour: the simulation picked a Spartan's armour; forced variant string id "
  .. string.format("0x%x", classic) .. " (og_001) for definition 0x") == 1, log)
assert(count("team armour: off, players wear their own armour") == 1, log)
