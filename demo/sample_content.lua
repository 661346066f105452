-- Lays out the demo's sample content in the folder given as the first argument: the game's
-- own containers in paks\, and a mod in mod\ whose pak holds worlds the game never shipped.
-- Says what it wrote, a line per file.
local utoc = require("utoc")
local out = assert(arg[1], "usage: sample_content.lua FOLDER")

local function touch(path, text)
  local file = assert(io.open(path, "wb"))
  file:write(text or "")
  file:close()
end

local function container(place, files)
  utoc.write(out .. "\\" .. place, files)
  local worlds = {}
  for _, file in ipairs(files) do
    local world = file:match("([^/]+)%.umap$")
    if world then worlds[#worlds + 1] = world end
  end
  print(("wrote %s\\%s: a container of %d file(s), world(s) %s"):format(out, place, #files, table.concat(worlds, ", ")))
end

local function pak(place)
  touch(out .. "\\" .. place, "stand-in pak")
  print(("wrote %s\\%s: a stand-in pak beside its container"):format(out, place))
end

container("paks\\pakchunk0-Windows.utoc", {
  "Maps/MainMenu.umap",
  "Levels/Halo1/Solo/A10/A10.umap",
  "Levels/Halo1/Solo/B40/B40.umap",
  "Levels/Halo1/Solo/B40/B40_Lighting.uasset",
})
pak("paks\\pakchunk0-Windows.pak")
container("paks\\pakchunk5-Windows.utoc", { "Maps/Test/Arena.umap", "Maps/Test/Canyon.umap" })
pak("paks\\pakchunk5-Windows.pak")

-- The mod's pak: a world of its own, and the world of the campaign scenario Q10 it adds.
container("mod\\QuellixRidge_P.utoc", { "Mods/QuellixRidge/QuellixRidge.umap", "Levels/Halo1/Solo/Q10/Q10.umap" })
pak("mod\\QuellixRidge_P.pak")
