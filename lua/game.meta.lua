---@meta game
-- The stand-in game's `game` table (./run sandbox), declarations only, for the Lua language
-- server: scripts run in the stand-in get completion and checks. sandbox/GAME_API.md says what
-- each function does in full. Absent in the real game: a mod tells the two apart with `if game`.
-- Addresses come out as hexadecimal text without 0x, byte strings as lower-case hexadecimal.

---@class game
game = {}

---@alias game.Export "quellix_map_registry_open"|"quellix_map_registry_rescan"|"quellix_map_call"
---@alias game.RegistryMode "up"|"no-manager"|"no-module"|"no-registry"|"wrap-refused"
---@alias game.DelegateState "bound"|"unbound"|"other"|"no-object"
---@alias game.FrontendMode "up"|"down"|"refuse"
---@alias game.BadAddress "zero-page"|"unmapped"|"read-only"|"short"
---@alias game.WrongObject "other-table"|"other-array"|"default-table"|"destroying-table"|"default-list"|"destroying-list"|"reused-table"
---@alias game.AllocMode "quarantine"|"reuse"

---@class game.Row
---@field package string the world the row points at
---@field key string bytes 64..79 of the row, 32 hex digits
---@field refs integer[] the two shared reference counts

---@class game.ContentShape
---@field slot_capacity integer?
---@field bit_capacity integer?
---@field free_slots integer?
---@field buckets integer?
---@field list_capacity integer?
---@field list string[]? the campaign list's map codes
---@field rows string[]? the levels table's row codes
---@field removed string[]? rows the engine removes once laid out (their slots on the free list)

---@class game.LookupsSeen
---@field lookups integer lookups made
---@field misses integer names answered with nothing
---@field wrong integer names answered with another path

-- Build and paths

---@return "Steam CU4"|"Game Pass CU4"|"patched"|"unknown"
function game.build() end

--- The running build's engine functions and variables by the names a build record gives them.
---@return table<string, integer> entries each address relative to the executable; empty for "unknown"
function game.entry_points() end

--- Writes the running build's executable as a file, its engine code stored in it, for the tools
--- that read a game's executable (quellix-signatures).
---@param path string
function game.write_executable(path) end

---@return string dir the folder of game.exe and the module, ending in \
function game.module_dir() end

---@return string dir the pak folder ROOT\Meteorite\Content\Paks\
function game.paks_dir() end

---@param name string
---@param value string? nil removes the variable
---@return boolean set
function game.setenv(name, value) end

---@param folder string any name, any length (UTF-8)
---@return string[]|nil names the names in the folder, sorted by their bytes; nil when it is no folder
function game.files(folder) end

---@param path string every folder along it is created
---@return boolean made true when the folder exists afterwards
function game.make_folder(path) end

---@return integer code_page the process's 8-bit code page (1252, 1251, 932, ...)
function game.code_page() end

-- Log

---@return string log map_registry.log beside the module, "" when there is none yet
function game.log() end

-- Allocator

---@return integer live blocks handed out and not taken back
function game.alloc_live() end

---@param n integer which allocation from now fails (1: the next); 0: none
function game.alloc_fail(n) end

---@return integer frees of blocks never handed out or taken back already
function game.alloc_bad_frees() end

---What a freed block becomes: kept back and filled ("quarantine"), or handed out again at once
---for the next allocation of its size on the same thread, its bytes after the first 16 kept ("reuse").
---@param mode game.AllocMode? nil: only ask
---@return game.AllocMode mode the mode in use
function game.alloc_mode(mode) end

-- Registry

---@param name string a world's short name
---@return string? package the package path the asset registry answers
function game.lookup(name) end

---@param name string
---@param package string
function game.ship(name, package) end

---@param mode game.RegistryMode? default "up"
function game.asset_registry(mode) end

---@param expected table<string, string> short name -> the package path it must resolve to
---@param threads integer 1 to 64
function game.lookups_start(expected, threads) end

---@return game.LookupsSeen
function game.lookups_stop() end

---@param export game.Export
---@param threads integer 2 to 64
---@param handler quellix.Handler? for "quellix_map_call"
---@param request string? for "quellix_map_call"
---@return (string|false)[]? replies for "quellix_map_call", false where a call answered nothing
function game.at_once(export, threads, handler, request) end

---@return number seconds a wall clock from the performance counter
function game.now() end

-- Paks

---@return string[] paths mounted and not unmounted since, in mount order
function game.mounted() end

---@param state game.DelegateState? default "bound"
function game.mount_delegate(state) end

---@param state game.DelegateState? default "bound"
function game.unmount_delegate(state) end

-- Levels and campaign

---@return string address of the levels table
function game.levels_table() end

---@return string address of the campaign list object
function game.campaign_list() end

---@return string[] codes the campaign list's map codes, in order
function game.campaign() end

---@param code string
---@return game.Row?
function game.row(code) end

---@param shape game.ContentShape?
function game.content_reset(shape) end

---@return string bytes every byte of the content structures
function game.content_snapshot() end

---@return integer blocks
function game.content_blocks() end

---Gives the object back to the engine's allocator, as when the game unloads it.
---@param which "table"|"list" the levels table or the campaign list's object
---@return string address the object's address, now stale
function game.free_object(which) end

---@param on boolean
function game.name_numbers(on) end

---Returns once the game thread has completed n ticks that began after the call, the loader's
---other threads running meanwhile. From the main chunk only.
---@param n integer 0 to 100000
function game.wait_ticks(n) end

---Returns once the other loader threads have nothing left to do but their loops; raises naming what is left
---after a minute of the game's time. From the main chunk only.
function game.wait_idle() end

---@return integer faults reads of a freed or torn structure the game thread has made so far
function game.thread_faults() end

---@return integer changes how often the content the module changes was changed while the game thread did not run
---@return string? first what the first of them was
function game.off_thread_changes() end

---@class game.Round
---@field map string the map code
---@field world string the world's package
---@field engine "shipped"|"megalo"|"forge" the engine the map started
---@field variant string? the variant the round reset loaded (nil: the default)
---@field variant_size integer? its size in bytes
---@field variant_path string? where the simulation read it

---Loads a map of the campaign list as the game does, on its game thread, and resets its round.
---@param code string
---@return game.Round|nil round
---@return string? err why the load failed
function game.load_map(code) end

---Resets the round of the map loaded last: the simulation loads its variant again.
---@return game.Round|nil round
---@return string? err
function game.round() end

---@return "main"|"game"|"input"|"async"|nil thread the loader thread that runs the caller
function game.thread() end

---@return {kind: "current"|"old", method: "EngineTick"|"ProcessEvent", seed: integer} loader the loader the game plays
function game.loader() end

---Presses a key, as a player would: the key binds of that key and exactly those modifiers run
---on the loader's input thread.
---@param key string a name of the Key table: "F5", "A", "NUM_ONE", ...
---@param modifiers? ("SHIFT"|"CONTROL"|"ALT")[]
function game.press_key(key, modifiers) end

---Makes the game call one of its functions from its game thread, inside ProcessEvent: the
---loader's ProcessEvent queue is drained, then the function's hooks run. From a game-thread
---callback at once; from the main chunk at the next tick, waiting for it.
---@param path string "/Script/Engine.PlayerController:ClientRestart", ...
---@param ... string|number|boolean the function's parameters, which hooks read with :get()
function game.call_function(path, ...) end

---Sets a file's last-write time to `seconds` before now.
---@param path string
---@param seconds number
---@return true|nil done
---@return string? err
function game.age_file(path, seconds) end

---@param kind game.BadAddress
---@return string address not writable engine memory
function game.bad_address(kind) end

---@return boolean intact
function game.bad_memory_intact() end

---An object that looks like the levels table or the campaign list and is not; it lives until the
---next content reset.
---@param kind game.WrongObject
---@return string address
function game.wrong_object(kind) end

---@return string? problems nil when the row map holds as the engine keeps it, else what does not
function game.row_map_check() end

-- Frontend

---@param mode game.FrontendMode? default "up"
function game.frontend(mode) end

---@return integer items
function game.frontend_items() end

---@param code string
---@return string? value 32 hex digits
function game.frontend_value(code) end

---@param key string 32 hex digits
---@param value string? 32 hex digits, default 16 bytes of 0x5a
function game.frontend_item(key, value) end

-- Simulation

---@return boolean loaded
function game.sim_load() end

---@return boolean unloaded
function game.sim_unload() end

---@return boolean loaded
function game.sim_loaded() end

---@return table<string, integer> offsets the running build's, by the names a simulation record gives them
function game.sim_offsets() end

---@param offset integer into the simulation's image
---@param count integer
---@return string hex
function game.sim_bytes(offset, count) end

---@param offset integer
---@param hex string
function game.sim_write(offset, hex) end

---@param data_root string
---@param reload_folder string
function game.sim_texts(data_root, reload_folder) end

---@param definition integer an armour definition id
---@param classic integer? 1 asks for the classic variant
---@return integer id
function game.pick(definition, classic) end

---@return integer id
function game.classic_id() end

---@param id integer
function game.set_classic_answer(id) end

---@return "shipped"|"megalo"|"forge"|nil engine
---@return string? why the sites that disagree
function game.engine() end

---@return string name
function game.variant_name() end

---@return string? path of the staged quellix.mglo
function game.staged_variant() end

-- Faults

---@param where "thread"|"abort"|nil
function game.crash(where) end

-- The mod loader's globals, as the stand-in gives them (UE4SS's own definitions describe the
-- game's).

---Queues fn to run on the game thread at a coming tick.
---@param fn fun()
---@param method integer? accepted and ignored by the stand-in
function ExecuteInGameThread(fn, method) end

---@type boolean
EngineTickAvailable = true

---@type boolean
ProcessEventAvailable = true
