-- For tests: waits, from the main chunk, until `ready()` gives a true value (the game thread
-- ticks meanwhile, running what is queued for it), and returns that value.
return function(ready, what)
  for _ = 1, 60000 do
    local value = ready()
    if value then return value end
    game.wait_ticks(1)
  end
  error("waited 60,000 ticks for " .. (what or "a callback"))
end
