-- The editor definitions shipped to modders name every export the module gives a script and every
-- function of the stand-in's game table, and nothing that does not exist: whoever adds a function
-- adds its definition, or this script names it.
local root = arg[0]:match("^(.*)[\\/]tests[\\/]lua[\\/]")

local function declared(file, pattern)
  local handle = assert(io.open(root .. "\\lua\\" .. file, "rb"))
  local text = handle:read("a")
  handle:close()
  local names = {}
  for name in text:gmatch(pattern) do names[name] = true end
  return names
end

local function compare(kind, file, have, defined)
  local faults = {}
  for name in pairs(have) do
    if not defined[name] then faults[#faults + 1] = kind .. name .. " has no definition in " .. file end
  end
  for name in pairs(defined) do
    if not have[name] then faults[#faults + 1] = file .. " defines " .. kind .. name .. ", which does not exist" end
  end
  table.sort(faults)
  return faults
end

local exports, games = {}, {}
for name, value in pairs(_G) do
  if type(value) == "function" and name:match("^quellix_") then exports[name] = true end
end
for name, value in pairs(game) do
  if type(value) == "function" then games[name] = true end
end
assert(next(exports) and next(games), "the stand-in gave no exports or no game table")

local faults = compare("", "quellix_exports.meta.lua", exports,
                       declared("quellix_exports.meta.lua", "\nfunction (quellix_[%w_]+)%("))
for _, fault in ipairs(compare("game.", "game.meta.lua", games, declared("game.meta.lua", "\nfunction game%.([%w_]+)%("))) do
  faults[#faults + 1] = fault
end
assert(#faults == 0, table.concat(faults, "\n"))
