-- A log that cannot be written where it belongs (here a folder holds its name) leaves the module
-- answering: replies, reply files and Lua returns say that the log is not written, and why.
local dir = game.module_dir()
assert(game.make_folder(dir .. "map_registry.log"))
local files = require("files")
local function read(path) return assert(files.read(path), path) end
local why = "map_registry.log cannot be written at " .. dir .. "map_registry.log: Access denied. (error 5)"

local reply, note = quellix_map_call("quellix_worlds_known", "Arena\n")
assert(reply == "error the world index is not open", reply)
assert(note == why, tostring(note))

-- The request files: the reply file carries it as its last line.
local request = assert(io.open(dir .. "world_request.txt", "wb"))
request:write("Arena\n")
request:close()
quellix_worlds_known()
assert(read(dir .. "world_reply.txt") == "error the world index is not open\n" .. why, read(dir .. "world_reply.txt"))

-- A variant: staged or refused, the answer says so too (the refusal's own reason is in the status).
local staged, reason = quellix_megalo_variant_hex("0a0b")
assert(staged == false and reason == why, tostring(reason))
local file = read(arg[0]:match("^(.*)[\\/]tests[\\/]lua[\\/]") .. "\\tests\\simulation\\data\\smallest.mglo")
local hex = file:gsub(".", function(c) return ("%02x"):format(c:byte()) end)
staged, reason = quellix_megalo_variant_hex(hex)
assert(staged == true and reason == why, tostring(reason))

-- Once the log can be written again, the answers are plain again.
assert(os.remove(dir .. "map_registry.log"))
reply, note = quellix_map_call("quellix_worlds_known", "Arena\n")
assert(reply == "error the world index is not open" and note == nil, tostring(note))
