-- luacheck for a mod: shipped as .luacheckrc in the example mod's folder, so a copy of that
-- folder carries it; elsewhere, luacheck --config PATH/.luacheckrc main.lua.
std = "lua54"
-- A mod's line length is its own business.
max_line_length = false
-- Definition files (*.meta.lua) declare, they hold no code to check.
exclude_files = { "**/*.meta.lua" }

-- The module's exports, as a loader that registered them (and the stand-in game) leaves them.
read_globals = {
  "quellix_map_call", "quellix_megalo_variant_hex", "quellix_map_registry_open", "quellix_map_registry_rescan",
  "quellix_worlds_known", "quellix_mount_paks", "quellix_unmount_paks", "quellix_scenario_add",
  "quellix_scenario_place", "quellix_megalo_on", "quellix_forge_on", "quellix_megalo_off",
  "quellix_megalo_variant", "quellix_team_armor_on", "quellix_team_armor_off", "quellix_scenario_remove",
  -- The mod loader's globals: the 105 names its Lua definition file declares at global scope,
  -- and ModRef, which it sets in each mod's state.
  "ArrayProperty", "BoolProperty", "CancelDelayedAction", "ClearAllDelayedActions", "CreateInvalidObject",
  "DumpAllActors", "DumpAllObjects", "DumpStaticMeshes", "DumpUSMAP", "EFindName", "EGameThreadMethod",
  "EInternalObjectFlags", "EObjectFlags", "EngineTickAvailable", "ExecuteAsync", "ExecuteInGameThread",
  "ExecuteInGameThreadAfterFrames", "ExecuteInGameThreadWithDelay", "ExecuteWithDelay", "FAnsiString", "FName",
  "FString", "FText", "FUtf8String", "FieldClass", "FindAllOf", "FindFirstOf", "FindObject", "FindObjects",
  "ForEachUObject", "GenerateLuaTypes", "GenerateSDK", "GenerateUHTCompatibleHeaders", "GetAsyncThreadId",
  "GetCurrentThreadId", "GetDelayedActionRate", "GetDelayedActionTimeElapsed", "GetDelayedActionTimeRemaining",
  "GetGameThreadId", "GetMainModThreadId", "IsDelayedActionActive", "IsDelayedActionPaused", "IsInAsyncThread",
  "IsInGameThread", "IsInMainModThread", "IsKeyBindRegistered", "IsValidDelayedActionHandle",
  "IterateGameDirectories", "Key", "LoadAsset", "LoopAsync", "LoopInGameThreadAfterFrames",
  "LoopInGameThreadWithDelay", "MakeActionHandle", "ModifierKey", "NAME_None", "NotifyOnNewObject",
  "ObjectProperty", "PauseDelayedAction", "ProcessEventAvailable", "Property", "PropertyTypes",
  "RegisterBeginPlayPostHook", "RegisterBeginPlayPreHook", "RegisterCallFunctionByNameWithArgumentsPostHook",
  "RegisterCallFunctionByNameWithArgumentsPreHook", "RegisterConsoleCommandGlobalHandler",
  "RegisterConsoleCommandHandler", "RegisterCustomEvent", "RegisterCustomProperty", "RegisterHook",
  "RegisterInitGameStatePostHook", "RegisterInitGameStatePreHook", "RegisterKeyBind",
  "RegisterProcessConsoleExecPostHook", "RegisterProcessConsoleExecPreHook",
  "RegisterULocalPlayerExecPostHook", "RegisterULocalPlayerExecPreHook", "RemoteObject", "RemoteUnrealParam",
  "ResetDelayedActionTimer", "RestartCurrentMod", "RestartMod", "RetriggerableExecuteInGameThreadWithDelay",
  "SetDelayedActionTimer", "StaticConstructObject", "StaticFindObject", "StructProperty", "TArray", "TMap",
  "TSet", "ThreadId", "UClass", "UDataTable", "UE4SS", "UEnum", "UFunction", "UObject", "UObjectReflection",
  "UStruct", "UninstallCurrentMod", "UninstallMod", "UnpauseDelayedAction", "UnrealVersion", "UnregisterHook",
  -- Declared by the loader beside its definition file (loader.md's table of where code runs).
  "RegisterLoadMapPreHook", "RegisterLoadMapPostHook",
  "ModRef",
  -- The stand-in game's table (./run sandbox); absent in the game, so a mod asks `if game then`.
  "game",
}
