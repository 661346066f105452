-- luacheck for a mod: shipped as .luacheckrc in the example mod's folder, so a copy of that
-- folder carries it; elsewhere, luacheck --config PATH/.luacheckrc main.lua.
std = "lua54"
-- A mod's line length is its own business.
max_line_length = false

-- The module's exports, as a loader that registered them (and the stand-in game) leaves them.
read_globals = {
  "quellix_map_call", "quellix_megalo_variant_hex", "quellix_map_registry_open", "quellix_map_registry_rescan",
  "quellix_worlds_known", "quellix_mount_paks", "quellix_unmount_paks", "quellix_scenario_add",
  "quellix_scenario_place", "quellix_megalo_on", "quellix_forge_on", "quellix_megalo_off",
  "quellix_megalo_variant", "quellix_team_armor_on", "quellix_team_armor_off", "quellix_scenario_remove",
  -- What UE4SS gives a mod script.
  "FindFirstOf", "FindAllOf", "StaticFindObject", "FindObject", "FindObjects", "RegisterKeyBind", "Key",
  "ModifierKey", "ExecuteInGameThread", "ExecuteAsync", "ExecuteWithDelay", "LoopAsync", "RegisterHook",
  "UnregisterHook", "NotifyOnNewObject", "RegisterConsoleCommandHandler", "RegisterConsoleCommandGlobalHandler",
  "IterateGameDirectories", "ModRef", "UEHelpers", "EngineTickAvailable", "ProcessEventAvailable",
  -- The stand-in game's table (./run sandbox); absent in the game, so a mod asks `if game then`.
  "game",
}
