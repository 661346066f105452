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

-- The mod loader's globals: the 105 names its Lua definition file declares at global scope.
local ue4ss = {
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
}

local function plus(list, more)
  local out = {}
  for _, v in ipairs(list) do out[#out + 1] = v end
  for _, v in ipairs(more) do out[#out + 1] = v end
  return out
end

files["lua/quellix.lua"] = { read_globals = exports }
files["demo"] = { read_globals = { "game", "arg" } }
files["demo/example_mod.lua"] = { read_globals = plus({ "game" }, ue4ss) }
files["tests/game"] = { read_globals = plus(plus({ "game", "arg" }, exports), ue4ss) }
files["tests/signatures"] = { read_globals = plus(plus({ "game", "arg" }, exports), ue4ss) }
files["tests/lua"] = {
  read_globals = plus(plus({ "game", "arg" }, exports), ue4ss),
  max_line_length = 140,
}
