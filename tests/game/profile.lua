-- Every run starts clean. arg[1] "stage": a mod stages a variant where the simulation looks by
-- default. "fresh": a later run finds no staged variant and the name field unset.
local game_folder = game.module_dir():gsub("Meteorite\\Binaries\\Win64\\$", "")
for _, name in ipairs({"USERPROFILE", "LOCALAPPDATA", "APPDATA", "TEMP", "TMP", "ProgramData"}) do
  local value = os.getenv(name)
  assert(value and value:sub(1, #game_folder) == game_folder,
    name .. " = " .. tostring(value) .. ", outside the game folder " .. game_folder)
end

if arg[1] == "stage" then
  local root = arg[0]:match("^(.*)[\\/]tests[\\/]game[\\/]")
  local file = assert(io.open(root .. "\\tests\\simulation\\data\\smallest.mglo", "rb"))
  local hex = file:read("a"):gsub(".", function(c) return string.format("%02x", c:byte()) end)
  file:close()
  assert(quellix_megalo_variant_hex(hex) == true, game.log())
  local staged = assert(game.staged_variant(), "no staged file after staging")
  assert(staged == os.getenv("LOCALAPPDATA") .. "\\Meteorite\\Saved\\BlamData\\HotReload\\quellix.mglo", staged)
  assert(game.variant_name() == "quellix")
  local temp = assert(io.open(os.getenv("TEMP") .. "\\left-by-a-run.txt", "w"))
  temp:write("a run's temporary file\n")
  temp:close()
else
  assert(arg[1] == "fresh", "stage or fresh")
  assert(game.staged_variant() == nil, "a variant staged by an earlier run: " .. tostring(game.staged_variant()))
  assert(game.variant_name() == "")
  assert(io.open(os.getenv("TEMP") .. "\\left-by-a-run.txt") == nil, "an earlier run's temporary file")
end
