-- luacheck: the mod library, the example mod and the Lua tests (./run test runs it).
std = "lua54"
max_line_length = 120
-- Declarations for the language server (lua/*.meta.lua) hold no code to check.
exclude_files = { "lua/*.meta.lua" }

-- The module's exports, as the stand-in game (and a loader that registered them) leaves them.
local exports = {
  "quellix_map_call", "quellix_megalo_variant_hex", "quellix_map_registry_open", "quellix_map_registry_rescan",
  "quellix_worlds_known", "quellix_mount_paks", "quellix_unmount_paks", "quellix_scenario_add",
  "quellix_scenario_place", "quellix_megalo_on", "quellix_forge_on", "quellix_megalo_off",
  "quellix_megalo_variant", "quellix_team_armor_on", "quellix_team_armor_off", "quellix_scenario_remove",
}

-- What the mod loader gives a mod script.
local ue4ss = { "FindFirstOf", "FindAllOf", "StaticFindObject", "RegisterKeyBind", "Key", "ExecuteInGameThread",
                "EngineTickAvailable", "ProcessEventAvailable" }

local function plus(list, more)
  local out = {}
  for _, v in ipairs(list) do out[#out + 1] = v end
  for _, v in ipairs(more) do out[#out + 1] = v end
  return out
end

files["lua/quellix.lua"] = { read_globals = plus(exports, { "ExecuteInGameThread" }) }
files["demo"] = { read_globals = { "game", "arg" } }
files["demo/example_mod.lua"] = { read_globals = plus({ "game" }, ue4ss) }
files["tests/game"] = { read_globals = plus(plus({ "game", "arg" }, exports), ue4ss) }
files["tests/signatures"] = { read_globals = plus(plus({ "game", "arg" }, exports), ue4ss) }
files["tests/lua"] = {
  read_globals = plus(plus({ "game", "arg" }, exports), ue4ss),
  max_line_length = 140,
}
