-- How a run ends, by arg[1]: "clean" runs to its end, "error" raises a Lua error, "crash" and
-- "thread" fault inside game.exe on the script's thread or on a new one, "module" faults inside
-- the simulation stand-in, "abort" calls the C runtime's abort(), "lookups" leaves engine lookup
-- threads running, "callback" queues a game-thread callback that raises and ends without
-- waiting, "queued" queues one that prints and ends without waiting. Each prints first, so the
-- runner can see that nothing printed before the end is lost.
local how = arg[1]
print("before the end: " .. how)
if how == "error" then
  error("raised on purpose")
elseif how == "crash" then
  game.crash()
elseif how == "thread" or how == "abort" then
  game.crash(how)
elseif how == "module" then
  -- The simulation's armour assignment made to store at 0x10: mov qword [0x10], 1.
  game.sim_write(0x182F00, "48c704251000000001000000")
  game.pick(1)
elseif how == "lookups" then
  -- Engine threads the script leaves running end with it, not with a crash at exit.
  game.lookups_start({ MainMenu = "/Game/Maps/MainMenu" }, 4)
elseif how == "callback" then
  ExecuteInGameThread(function() error("raised on the game thread") end)
elseif how == "queued" then
  -- The game goes on after a mod's main chunk: what it queued still runs.
  ExecuteInGameThread(function() print("the queued callback ran") end)
else
  assert(how == "clean", "unknown ending " .. tostring(how))
end
