-- Paths as Windows users have them: one row per "-- sandbox:" line, each a game folder, a user
-- name and a code page. In every row the log is valid UTF-8 and names the paths exactly as the
-- file system has them, the fixture's worlds are indexed, a mod's pak mounts and its worlds
-- become known, the request files are answered, and the variant is staged in the profile's
-- folder and nowhere else; where a row cannot stage, the mod gets the reason.
-- sandbox: --root "Program Files (x86)/Steam/steamapps/common/Meteorite Game" --codepage 1252
-- sandbox: --root "Jeux Vidéo Müller" --user "José" --codepage 1252
-- sandbox: --root "Jeux Vidéo Müller" --user "José" --codepage 1251
-- sandbox: --root "Игры/Метеорит" --user "Дмитрий" --codepage 1251
-- sandbox: --root "Игры/Метеорит" --user "Дмитрий" --codepage 1252
-- sandbox: --root "ゲーム/メテオライト" --user "表ソ" --codepage 932
-- sandbox: --root "ゲーム/メテオライト" --user "表ソ" --codepage 1252
-- sandbox: --root "ゲーム/Игры" --user "Дмитрий" --codepage 932
-- sandbox: --root "Games 🎮" --user "Jo 🎮" --codepage 1251
-- sandbox: --root "Games" --path-length 250 --user "Jo" --codepage 1252
-- sandbox: --root "Игры" --path-length 270 --user "Дмитрий" --codepage 932
-- sandbox: --root "ゲーム" --path-length 400 --codepage 1251
local utoc = require("utoc")
local here = debug.getinfo(1, "S").source:sub(2)
local repo = here:match("^(.*)[\\/]tests[\\/]lua[\\/]")
package.path = repo .. "\\lua\\?.lua;" .. package.path
local q = require("quellix")
local in_game = require("in_game")  -- the calls that change the engine run on the game thread
local indexed = require("indexed")  -- the worlds are indexed on the module's own thread

local dir = game.module_dir()
local paks = game.paks_dir()
local root = os.getenv("QUELLIX_GAME_ROOT")
local user = os.getenv("QUELLIX_GAME_USER")
local function log_has(text) return game.log():find(text, 1, true) ~= nil end
local function check(ok, what) assert(ok, what .. "\n== map_registry.log\n" .. game.log()) end
local files = require("files")
local write = files.write
local read = files.read

-- The row runs in the code page it names, and the stand-in sees the folders as they are.
local code_page = os.getenv("QUELLIX_GAME_CODEPAGE")
if code_page then check(game.code_page() == tonumber(code_page), "code page " .. game.code_page()) end
if root then check(dir:find("\\" .. root:gsub("/", "\\") .. "\\Meteorite\\Binaries\\Win64\\", 1, true), dir) end
if user then
  check(os.getenv("USERPROFILE"):sub(-#user - 7) == "\\Users\\" .. user, os.getenv("USERPROFILE"))
end

-- The fixture: a container whose name is outside every 8-bit code page, one with a plain name.
local container = "Карта_表ソ_🎮.utoc"
utoc.write(paks .. container, { "Maps/Paths/PathsArena.umap" })
utoc.write(paks .. "pakchunk0.utoc", { "Maps/Test/Arena.umap" })
-- A container that cannot be read (a folder holds its name) is named with the system's reason.
check(game.make_folder(paks .. "Папка.utoc"), "the unreadable container")
check(q.open() == true, "the registry opens")
indexed()
check(log_has("\nПапка.utoc: not read: Access denied. (error 5)\n"), "the unreadable container is named")
check(log_has("\n" .. container .. ": 1 world(s) indexed\n"), "the container is named as it is")
check(log_has("\npakchunk0.utoc: 1 world(s) indexed\n"), "the plain container is indexed")
check(game.lookup("PathsArena") == "/Game/Maps/Paths/PathsArena", "the container's world resolves")

-- A mod's pak, named in the request as the mod has it, mounted and its world known.
local pak = paks .. "Мод_表ソ_🎮_P.pak"
write(pak, "")
utoc.write(paks .. "Мод_表ソ_🎮_P.utoc", { "Maps/Ridge/PathsRidge.umap" })
local mounted, why = in_game(q, function() return q.mount({ pak }) end)
check(mounted == 1, "mounted: " .. tostring(mounted) .. " " .. tostring(why))
indexed()
check(log_has("\nmounted " .. pak .. "\n"), "the mount names the pak as given")
check(log_has("\nМод_表ソ_🎮_P.utoc: 1 world(s) indexed\n"), "the mod's container is indexed")
check(q.worlds_known({ "PathsRidge" }).PathsRidge == true, "the mod's world is known")

-- The request files beside the module, whatever its folder.
write(dir .. "world_request.txt", "PathsArena\nNoSuchWorld\n")
quellix_worlds_known()
check(read(dir .. "world_reply.txt") == "ok\nPathsArena 1\nNoSuchWorld 0\n", "the reply file: " .. tostring(read(dir .. "world_reply.txt")))

-- The variant: staged in the profile's own folder and nowhere else, or refused with the reason.
local variant = assert(read(repo .. "\\tests\\simulation\\data\\smallest.mglo"))
local local_app_data = os.getenv("LOCALAPPDATA")
local profile_parent = local_app_data:match("^(.*)\\[^\\]+\\AppData\\Local$")
local beside_before = game.files(profile_parent)
local folder = local_app_data .. "\\Meteorite\\Saved\\BlamData\\HotReload\\"
local staged, reason = in_game(q, function() return q.stage_variant(variant) end)
if utf8.len(folder) <= 259 then
  check(staged == true, "staged: " .. tostring(reason))
  check(game.staged_variant() == folder .. "quellix.mglo", tostring(game.staged_variant()))
  check(read(folder .. "quellix.mglo") == variant, "the staged file holds the variant")
  check(log_has("\nmegalo: " .. folder .. "quellix.mglo installed; the next round reset loads it\n"), "the path logged")
  check(table.concat(game.files(folder), "|") == "quellix.mglo", "only the variant in its folder")
  check(table.concat(game.files(local_app_data), "|") == "Meteorite", "nothing else in the profile")
else
  check(staged == false
    and reason == "the variant directory would be longer than 259 characters; the default variant runs",
    "a directory too long is refused with its reason: " .. tostring(staged) .. " " .. tostring(reason))
  check(game.staged_variant() == nil, "nothing staged")
end
check(table.concat(game.files(profile_parent), "|") == table.concat(beside_before, "|"),
  "no folder appears beside the profile")

-- Every line of the log is UTF-8.
check(utf8.len(game.log()) ~= nil, "the log is valid UTF-8")
