-- The game's -saveddirsuffix= option picks the Saved folder of the variant directory. The script
-- starts a second game session with the option on its command line and checks where it staged.
local here = debug.getinfo(1, "S").source:sub(2)

local files = require("files")
local read = files.read

if arg[1] == "stage" then
  local smallest = read(here:gsub("tests\\lua\\[^\\]+$", "tests\\simulation\\data\\smallest.mglo"))
  local file = assert(io.open(game.module_dir() .. "variant.mglo", "wb"))
  file:write(smallest)
  file:close()
  quellix_megalo_variant()
  os.remove(game.module_dir() .. "variant.mglo")
  return
end

local profile = os.getenv("TEMP") .. "\\quellix-suffix-" .. os.time() .. "-" .. math.random(1 << 30)
assert(game.setenv("LOCALAPPDATA", profile))  -- the second session inherits it
local cases = {
  {"-saveddirsuffix=B", "Saved_B"},
  {"-windowed -saveddirsuffix=Beta -log", "Saved_Beta"},
  {'"-saveddirsuffix="', "Saved"},
}
local ok, failure = pcall(function()
  for _, case in ipairs(cases) do
    local command = string.format('""%sgame.exe" --script "%s" stage %s"', game.module_dir(), here, case[1])
    assert(os.execute(command), command)
    local staged = profile .. "\\Meteorite\\" .. case[2] .. "\\BlamData\\HotReload\\quellix.mglo"
    assert(read(staged), case[1] .. ": nothing at " .. staged .. "\n" .. game.log())
  end
end)
os.execute('rmdir /s /q "' .. profile .. '" >nul 2>&1')
assert(ok, failure)
