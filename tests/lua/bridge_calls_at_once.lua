-- Mods on the game thread and on the mod loader's async threads may call quellix_map_call at the
-- same moment, the very first call included. One call runs at a time (the request and the reply
-- pass through one channel); a call that comes while another thread's runs is refused at once
-- with a line, never made to wait and never dropped without a word.
-- Only the lines written since `from` (a length of the log) are counted.
local indexed = require("indexed")
local function check(from, replies, answer)
  assert(#replies == 8)
  local answered, refused = 0, 0
  for i, reply in ipairs(replies) do
    if reply then
      assert(reply == answer, i .. ": " .. reply)
      answered = answered + 1
    else
      refused = refused + 1
    end
  end
  local log = game.log():sub(from + 1)
  local _, named = log:gsub("map call: quellix_worlds_known was called while another handler call runs\n", "")
  local _, binding = log:gsub("map call: a call came while another thread's call runs %(the bridge is not bound%); " ..
                              "nothing done\n", "")
  assert(answered >= 1, log)
  assert(named + binding == refused, refused .. " refused, " .. named + binding .. " lines:\n" .. log)
end

check(0, game.at_once("quellix_map_call", 8, "quellix_worlds_known", "Arena"), "error the world index is not open")

local utoc = require("utoc")
utoc.write(game.paks_dir() .. "pakchunk1.utoc", { "Maps/Test/Arena.umap" })
quellix_map_registry_open()
indexed()
local answer = quellix_map_call("quellix_worlds_known", "Arena\nNowhere")
check(#game.log(), game.at_once("quellix_map_call", 8, "quellix_worlds_known", "Arena\nNowhere"), answer)

-- The status is answered whatever else runs: it needs none of the call's buffers. Its "module"
-- form leaves out what is read from engine memory.
for _, request in ipairs({ "", "module" }) do
  local replies = game.at_once("quellix_map_call", 8, "quellix_status", request)
  for i, reply in ipairs(replies) do
    assert(reply and reply:find("^ok\nbuild known "), i .. ": " .. tostring(reply))
    assert((reply:find("\nengine ", 1, true) ~= nil) == (request == ""), reply)
  end
end
