-- For tests: waits, from the main chunk, until the module's index worker has published every
-- table asked for, so that what follows reads the table and the log lines of that scan. Uses
-- only the module's status reply; with no Lua bridge to ask, it returns at once.
return function()
  for _ = 1, 60000 do
    local reply = quellix_map_call("quellix_status", "registry")
    if type(reply) ~= "string" or not reply:find(" indexing ", 1, true) then return end
    game.wait_ticks(1)
  end
  error("the world index was still indexing after 60,000 ticks")
end
