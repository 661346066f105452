-- A pak path whose UTF-8 form is far longer than 511 bytes (two long folders of Cyrillic
-- letters) mounts whole, in a Cyrillic game folder and in an English code page alike.
-- sandbox: --root "Игры/Метеорит" --codepage 1251
-- sandbox: --root "Игры/Метеорит" --codepage 1252
package.path = arg[0]:match("^(.*)[\\/]tests[\\/]lua[\\/]") .. "\\lua\\?.lua;" .. package.path
local q = require("quellix")
local in_game = require("in_game")
local paks = game.paks_dir()
local folder = paks .. ("Ж"):rep(120)
local deep = folder .. "\\" .. ("Ж"):rep(120) .. "_P.pak"
assert(#deep > 511 and utf8.len(deep) < 512, #deep)
assert(game.make_folder(folder))
local file = assert(io.open(deep, "wb"))
file:close()
local mounted, why = in_game(q, function() return q.mount({ deep }) end)
assert(mounted == 1, tostring(mounted) .. " " .. tostring(why) .. "\n" .. game.log())
-- The line names the path whole (a note may follow it).
assert(("\n" .. game.log()):find("\nmounted " .. deep:gsub("%p", "%%%0") .. "[\n ]"), game.log())
assert(game.mounted()[1] == deep, tostring(game.mounted()[1]))
