-- quellix_megalo_variant_hex: hexadecimal text in, the staging's verdict out.
local root = arg[0]:match("^(.*)[\\/]tests[\\/]lua[\\/]")
local function hex_of_file(path)
  local file = assert(io.open(path, "rb"))
  local bytes = file:read("a")
  file:close()
  return (bytes:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local stage = quellix_megalo_variant_hex
assert(stage("0A0") == nil)                  -- odd length
assert(stage("0G") == nil)                   -- not a digit
assert(stage(string.rep("00", 32768) .. "0") == nil)
assert(stage(string.rep("0", 65538)) == nil) -- longer than 65536 characters
assert(stage() == nil)
assert(stage(12) == nil)

-- Decoded bytes reach the validator: these are no variant.
assert(stage("0A0b") == false)
assert(stage("") == false)
assert(stage(string.rep("aB", 32768)) == false) -- 32768 bytes, over what the simulation reads
assert(game.log():find("megalo: the variant failed validation; refusing to stage it (the default variant runs)\n", 1, true))

-- A real variant is staged.
game.setenv("LOCALAPPDATA", game.module_dir() .. "appdata")
assert(stage(hex_of_file(root .. "\\fuzz\\seeds\\variant\\scripted.mglo")) == true, game.log())
assert(game.variant_name() == "quellix")
