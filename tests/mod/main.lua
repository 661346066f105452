-- A mod of the kind a modder writes outside this repository: the library, a raw export, the mod
-- loader's functions and, in the stand-in game, its game table. luacheck with the shipped
-- .luacheckrc finds nothing to say about it.
local here = debug.getinfo(1, "S").source:match("^@(.*[\\/])") or ""
package.path = here .. "?.lua;" .. package.path
local q = require("quellix")

local paks = game and game.paks_dir() or "../../../Meteorite/Content/Paks/"
print("open", q.open())
print("mount", q.mount({ paks .. "MyMod_P.pak" }))
print("known", quellix_map_call("quellix_worlds_known", "MyWorld\n"))

local function add_scenario(levels, list)
  print("add", q.scenario_add({ levels = levels, list = list, code = "Q10", source = "B40" }))
  print("place", q.scenario_place({ list = list, code = "Q10", index = 2 }))
end

if game then
  add_scenario(game.levels_table(), game.campaign_list())
else
  RegisterKeyBind(Key.F7, function()
    ExecuteInGameThread(function()
      local levels = StaticFindObject("/Game/Data/Levels.Levels")
      local holder = FindFirstOf("CampaignHolder")
      if levels:IsValid() and holder:IsValid() then add_scenario(levels:GetAddress(), holder:GetAddress()) end
    end)
  end)
end

quellix_megalo_on()
print("armour", q.team_armor(true))
