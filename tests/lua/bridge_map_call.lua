-- quellix_map_call: the request handlers run in memory, their reply comes back as a string.
local indexed = require("indexed")
local utoc = require("utoc")
utoc.write(game.paks_dir() .. "pakchunk90.utoc", { "Maps/Test/Arena.umap" })
quellix_map_registry_open()
indexed()

local call = quellix_map_call
assert(call("quellix_worlds_known", "") == "ok\n")
assert(call("quellix_worlds_known", "arena\r\nNope\n") == "ok\narena 1\nNope 0\n")

-- The request's length, not a terminator, decides what the handler reads.
assert(call("quellix_worlds_known", "Arena\n\0\nArena\n") == "ok\nArena 1\nArena 1\n")

-- 16383 bytes pass whole; 16384 are refused.
local request = string.rep("Arena\n", 2730) .. "Abc"
assert(#request == 16383)
local reply = call("quellix_worlds_known", request)
local _, found = reply:gsub("Arena 1\n", "")
assert(found == 2730 and reply:sub(-6) == "Abc 0\n", #reply)
assert(call("quellix_worlds_known", request .. "\n") == nil)

-- The handler name is the whole Lua string: a zero byte inside it names no handler.
assert(call("quellix_worlds_known\0anything", "Arena") == nil)
assert(call("quellix_worlds_known\0", "Arena") == nil)
assert(call("quellix_worlds_known" .. string.rep("_", 44), "Arena") == nil)
assert(call("quellix_map_registry_open", "") == nil)
assert(call("QUELLIX_WORLDS_KNOWN", "") == nil)
-- Each refusal leaves its line.
local function logged(line) return game.log():find(line .. "\n", 1, true) end
assert(logged("map call: no handler named quellix_map_registry_open"), game.log())
assert(logged("map call: no handler named QUELLIX_WORLDS_KNOWN"), game.log())
assert(logged("map call: no handler named quellix_worlds_known (a zero byte follows it in the name)"), game.log())
-- The log stays UTF-8 whatever the name holds.
assert(call("quellix_\xff\tx", "") == nil)
assert(logged("map call: no handler named quellix_\\xff\\x09x"), game.log())
assert(logged("map call: no handler named quellix_worlds_known" .. string.rep("_", 43)), game.log())
assert(logged("map call: the request for quellix_worlds_known is 16384 bytes; it must be shorter than 16384"))

-- Missing and non-string arguments give nil and the reason.
assert(select("#", call()) == 2 and call() == nil)
assert(select(2, call()) == "the handler name is missing or not a string")
assert(select(2, call("QUELLIX_WORLDS_KNOWN", "")) == "no handler named QUELLIX_WORLDS_KNOWN")
assert(call("quellix_worlds_known") == nil)
assert(call("quellix_worlds_known", 5) == nil)
-- A number as the first argument is removed, so the second is read in its place as the
-- request text (and the name is bad).
assert(call(5, "quellix_worlds_known", "") == nil)
assert(call({}, "") == nil)
assert(logged("map call: the handler name is missing or not a string"))
assert(logged("map call: the request for quellix_worlds_known is missing or not a string"))

-- Every handler answers through the bridge, whatever it is asked.
for _, name in ipairs({ "quellix_mount_paks", "quellix_unmount_paks", "quellix_scenario_add", "quellix_scenario_place" }) do
  local answer = call(name, "")
  assert(type(answer) == "string" and (answer:sub(1, 2) == "ok" or answer:sub(1, 6) == "error "), name)
end

-- Nothing went through files.
assert(io.open(game.module_dir() .. "world_reply.txt", "rb") == nil)
