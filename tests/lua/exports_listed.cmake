# The places written for people list the exports of src/exports/exports.txt, no more and no less:
# the README's table of exports, the definitions file, and the two luacheck configurations.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${ROOT}/src/exports/exports.txt wanted REGEX "^[a-z_0-9]+$")
list(SORT wanted)
set(faults "")

# file, the pattern of a line that names an export, the part of that pattern that is the name
foreach(place
    "README.md@^\\| `(quellix_[a-z_0-9]+)` \\|@a row of the table of exports"
    "lua/quellix_exports.meta.lua@^function (quellix_[a-z_0-9]+)\\(@a function declaration"
    ".luacheckrc@\"(quellix_[a-z_0-9]+)\"@a quoted name"
    "lua/mod.luacheckrc@\"(quellix_[a-z_0-9]+)\"@a quoted name")
  string(REPLACE "@" ";" place "${place}")
  list(GET place 0 file)
  list(GET place 1 pattern)
  list(GET place 2 how)
  file(STRINGS ${ROOT}/${file} lines)
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "${pattern}" found "${line}")
    foreach(match ${found})
      string(REGEX REPLACE "${pattern}" "\\1" name "${match}")
      list(APPEND names ${name})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(missing ${wanted})
  if(names)
    list(REMOVE_ITEM missing ${names})
  endif()
  set(extra ${names})
  list(REMOVE_ITEM extra ${wanted})
  if(missing)
    list(APPEND faults "${file} lacks ${how} for ${missing}")
  endif()
  if(extra)
    list(APPEND faults "${file} names ${extra}, which src/exports/exports.txt does not list")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
