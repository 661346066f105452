-- The whole chain: Wine runs game.exe, which loads the UE4SS stand-in's Lua and the module.
local dir = game.module_dir()
assert(game.build() == "Steam CU4", game.build())
assert(dir:match("\\Meteorite\\Binaries\\Win64\\$"), dir)
local paks = game.paks_dir()
assert(paks == dir:gsub("Binaries\\Win64\\$", "Content\\Paks\\"), paks)
assert(game.log() == "", "the module logs nothing before its first call")
assert(game.alloc_live() == 0)
