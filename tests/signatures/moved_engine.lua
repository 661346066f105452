-- The moved simulation served by its record (README, "A simulation record"): run with
-- --simulation moved and tests/signatures/moved_simulation.txt beside the module as
-- quellix_builds.txt. The engine switch writes at the record's sites, and the log names the record.
quellix_megalo_on()
local log = game.log()
assert(game.engine() == "megalo", "the engine switch did not reach the moved sites:\n" .. log)
local served = assert(log:match("megalo: the simulation is served by the record [^\r\n]+"), log)
local switched = assert(log:match("megalo: ON[^\r\n]+"), log)
print(served)
print(switched)
