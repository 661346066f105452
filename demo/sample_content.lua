-- Lays out the demo's sample content in the folder given as the first argument: the game's
-- own containers in paks\, and a mod in mod\ whose pak holds a world the game never shipped.
local utoc = require("utoc")
local out = assert(arg[1], "usage: sample_content.lua FOLDER")

local function touch(path, text)
  local file = assert(io.open(path, "wb"))
  file:write(text or "")
  file:close()
end

utoc.write(out .. "\\paks\\pakchunk0-Windows.utoc", {
  "Maps/MainMenu.umap",
  "Levels/Halo1/Solo/A10/A10.umap",
  "Levels/Halo1/Solo/B40/B40.umap",
  "Levels/Halo1/Solo/B40/B40_Lighting.uasset",
})
touch(out .. "\\paks\\pakchunk0-Windows.pak", "stand-in pak")
utoc.write(out .. "\\paks\\pakchunk5-Windows.utoc", { "Maps/Test/Arena.umap", "Maps/Test/Canyon.umap" })
touch(out .. "\\paks\\pakchunk5-Windows.pak", "stand-in pak")

utoc.write(out .. "\\mod\\QuellixRidge_P.utoc", { "Mods/QuellixRidge/QuellixRidge.umap" })
touch(out .. "\\mod\\QuellixRidge_P.pak", "stand-in pak")
