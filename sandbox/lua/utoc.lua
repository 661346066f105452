-- Writes IoStore table-of-contents (.utoc) files that hold only a directory index: enough for
-- the module's scan to find worlds in them. Used by the sandbox's Lua tests and the demo.
--   local utoc = require("utoc")
--   utoc.write(game.paks_dir() .. "pakchunk90.utoc", {"Maps/Test/Arena.umap"})
local utoc = {}

local NONE = 0xFFFFFFFF

-- A serialized string: its length with the terminating zero, then its bytes and the zero.
local function text(s)
  return string.pack("<i4", #s + 1) .. s .. "\0"
end

-- The directory index of the given paths (slash-separated, relative to the mount point), in
-- the order given.
function utoc.directory_index(paths, mount_point)
  local dirs = { { name = NONE, child = NONE, sibling = NONE, file = NONE } }
  local files, strings, ids = {}, {}, {}
  local function id(s)
    if not ids[s] then
      strings[#strings + 1] = s
      ids[s] = #strings - 1
    end
    return ids[s]
  end
  local function subdir(parent, name)
    local last = NONE
    local c = dirs[parent + 1].child
    while c ~= NONE do
      if dirs[c + 1].text == name then return c end
      last, c = c, dirs[c + 1].sibling
    end
    dirs[#dirs + 1] = { name = id(name), text = name, child = NONE, sibling = NONE, file = NONE }
    local new = #dirs - 1
    if last == NONE then dirs[parent + 1].child = new else dirs[last + 1].sibling = new end
    return new
  end
  local last_file = {}
  for _, path in ipairs(paths) do
    local parts = {}
    for part in path:gmatch("[^/]+") do parts[#parts + 1] = part end
    local d = 0
    for i = 1, #parts - 1 do d = subdir(d, parts[i]) end
    files[#files + 1] = { name = id(parts[#parts]), next = NONE }
    local new = #files - 1
    if last_file[d] then files[last_file[d] + 1].next = new else dirs[d + 1].file = new end
    last_file[d] = new
  end
  local out = { text(mount_point or "../../../Meteorite/Content/"), string.pack("<I4", #dirs) }
  for _, d in ipairs(dirs) do out[#out + 1] = string.pack("<I4I4I4I4", d.name, d.child, d.sibling, d.file) end
  out[#out + 1] = string.pack("<I4", #files)
  for _, f in ipairs(files) do out[#out + 1] = string.pack("<I4I4I4", f.name, f.next, 0) end
  out[#out + 1] = string.pack("<I4", #strings)
  for _, s in ipairs(strings) do out[#out + 1] = text(s) end
  return table.concat(out)
end

-- A whole .utoc: the 144-byte header of an indexed container (version 3, no entries), then
-- the directory index.
function utoc.container(paths, mount_point)
  local index = utoc.directory_index(paths, mount_point)
  local header = "-==--==--==--==-" .. string.pack("<I1xxx I4 I4 I4 I4 I4 I4 I4 I4", 3, 144, 0, 0, 12, 0, 32, 0, #index)
  header = header .. string.rep("\0", 80 - #header) .. string.pack("<I1", 8)
  header = header .. string.rep("\0", 144 - #header)
  return header .. index
end

function utoc.write(path, paths, mount_point)
  local file = assert(io.open(path, "wb"))
  file:write(utoc.container(paths, mount_point))
  file:close()
end

return utoc
