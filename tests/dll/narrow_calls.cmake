cmake_minimum_required(VERSION 3.25)
# Paths meet the platform through its wide calls only: the module imports no 8-bit file call,
# and the module's and the tools' sources make none (the tools' C++ runtime links its own fopen
# for file streams, which they do not use).
set(calls "CreateFile|FindFirstFile|FindFirstFileEx|FindNextFile|GetModuleFileName|GetModuleHandle|GetModuleHandleEx|LoadLibrary|LoadLibraryEx|CreateDirectory|RemoveDirectory|DeleteFile|MoveFile|MoveFileEx|CopyFile|GetFileAttributes|GetFileAttributesEx|SetFileAttributes|GetFullPathName|GetTempPath|GetCurrentDirectory|SetCurrentDirectory|GetEnvironmentVariable|SetEnvironmentVariable|GetCommandLine|SearchPath|GetLongPathName|GetShortPathName")
set(crt "fopen|fopen64|freopen|_open|_sopen|remove|rename|_mkdir|_rmdir|_stat|_stat64|_stat64i32|_access|getenv|_putenv|_chdir|_getcwd|_findfirst|_findfirst64")
set(found "")

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump cannot read ${DLL}")
endif()
# The import table's rows: "\t<hint>\t <ordinal>  <name>".
string(REGEX MATCHALL "\n\t[0-9a-f]+\t *[0-9]+ +[A-Za-z_0-9]+" rows "${dump}")
foreach(row ${rows})
  string(REGEX REPLACE ".* " "" name "${row}")
  if(name MATCHES "^((${calls})A|${crt})$")
    list(APPEND found "imported: ${name}")
  endif()
endforeach()

file(GLOB_RECURSE sources ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h)
foreach(source ${sources})
  # The one place that turns the 8-bit calls' texts into wide ones.
  if(source MATCHES "/platform_path\\.cpp$")
    continue()
  endif()
  file(STRINGS ${source} lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(line MATCHES "(^|[^A-Za-z0-9_])(${calls})A *\\("
       OR line MATCHES "(std::|^|[^_a-z])(fopen|freopen|getenv) *\\("
       OR line MATCHES "std::(if|of)stream"
       OR line MATCHES "std::filesystem::path\\([A-Za-z0-9_]*(\\.c_str\\(\\))?\\)")
      file(RELATIVE_PATH relative ${ROOT} ${source})
      list(APPEND found "${relative}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "8-bit file calls:\n${found}")
endif()
