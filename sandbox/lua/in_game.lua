-- For tests of the library in the stand-in game: runs body on the game thread through
-- q.on_game_thread, waits for it from the main chunk, and hands back its results; an error
-- inside body is raised here, in the test.
return function(q, body)
  local finished, results = false, nil
  local queued = q.on_game_thread(function()
    results = table.pack(pcall(body))
    finished = true
  end)
  assert(queued == "pending", "q.on_game_thread did not queue: " .. tostring(queued))
  for _ = 1, 5000 do
    if finished then break end
    game.wait_ticks(1)
  end
  assert(finished, "the game thread never ran it")
  if not results[1] then error(results[2], 0) end
  return table.unpack(results, 2, results.n)
end
