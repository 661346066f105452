-- The five handlers given random requests built from what a script might send: the real
-- addresses and addresses near them, other numbers, codes, blanks, line breaks, zero bytes and
-- long runs. Every call is answered, nothing crashes the game, and no block is freed twice.
-- Arguments: the number of requests (default 20000) and the seed.
local indexed = require("indexed")
local requests = math.tointeger(tonumber(arg[1] or "")) or 20000
local seed = math.tointeger(tonumber(arg[2] or "")) or 20261217
math.randomseed(seed)

local handlers = { "quellix_worlds_known", "quellix_mount_paks", "quellix_unmount_paks", "quellix_scenario_add",
                   "quellix_scenario_place" }
local utoc = require("utoc")
utoc.write(game.paks_dir() .. "pakchunk5-Windows.utoc", { "Maps/Test/Arena.umap" })
quellix_map_registry_open()
indexed()

local function random_hex(bits)
  local value = 0
  for _ = 1, bits // 16 do value = (value << 16) | math.random(0, 0xFFFF) end
  return ("%x"):format(value)
end

local function near(address)
  return ("%x"):format(tonumber(address, 16) + math.random(-256, 256))
end

local codes = { "A10", "A30", "B40", "D40", "NEW1", "Q7", "ZZZZZZZ", "b40", "A", "ABCDEFGH", "Arena" }
local separators = { " ", " ", " ", "\t", "\n", "\r\n", "  ", "\0", "" }

local function token()
  local kind = math.random(14)
  if kind <= 2 then return math.random(2) == 1 and game.levels_table() or game.campaign_list() end
  if kind <= 4 then return near(math.random(2) == 1 and game.levels_table() or game.campaign_list()) end
  if kind == 5 then return random_hex(32) end
  if kind == 6 then return random_hex(64) end
  if kind == 7 then return game.bad_address(({ "zero-page", "unmapped", "read-only", "short" })[math.random(4)]) end
  if kind <= 9 then return codes[math.random(#codes)] end
  if kind == 10 then return tostring(math.random(-10, 5000)) end
  if kind == 11 then return string.rep(string.char(math.random(32, 126)), math.random(100, 3000)) end
  if kind == 12 then return game.paks_dir() .. "pakchunk" .. math.random(0, 9) .. ".pak" end
  if kind == 13 then return "0x" .. random_hex(16) end
  return string.char(math.random(0, 255))
end

local function request()
  local parts = {}
  for _ = 1, math.random(0, 8) do
    parts[#parts + 1] = token()
    parts[#parts + 1] = separators[math.random(#separators)]
  end
  return table.concat(parts)
end

local answered = 0
for i = 1, requests do
  if i % 500 == 0 then game.content_reset() end
  local handler = handlers[math.random(#handlers)]
  local text = request()
  if #text > 16383 then text = text:sub(1, 16383) end
  local reply = quellix_map_call(handler, text)
  if type(reply) ~= "string" or not (reply:sub(1, 2) == "ok" or reply:sub(1, 6) == "error ") then
    error(("request %d to %s got %s for %q"):format(i, handler, tostring(reply), text:sub(1, 200)))
  end
  answered = answered + 1
end
assert(answered == requests)
assert(game.alloc_bad_frees() == 0, "a block was freed that the engine never gave")
assert(game.bad_memory_intact(), "memory behind the bad addresses was written")
print(("%d requests answered (seed %d)"):format(answered, seed))
