/* The stand-in's Lua takes and gives paths as UTF-8, as the module does: Lua's own file calls
   (io.open, io.lines, os.remove, os.rename, dofile, os.getenv, package.loadlib) go through the
   wide calls of the platform here, so a test script can make, read and name a file whatever
   its name and whatever the process's code page. Included in every Lua source after its own
   headers (the compiler's -include), it only renames the calls those sources make. */
#ifndef QUELLIX_SANDBOX_UTF8_FILES_H
#define QUELLIX_SANDBOX_UTF8_FILES_H

#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif
FILE* utf8_fopen(const char* path, const char* mode);
FILE* utf8_freopen(const char* path, const char* mode, FILE* stream);
int utf8_remove(const char* path);
int utf8_rename(const char* from, const char* to);
char* utf8_getenv(const char* name);
HMODULE WINAPI utf8_LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags);
DWORD WINAPI utf8_GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);
#ifdef __cplusplus
}
#endif

#ifndef QUELLIX_UTF8_FILES_IMPLEMENTATION
#define fopen utf8_fopen
#define freopen utf8_freopen
#define remove utf8_remove
#define rename utf8_rename
#define getenv utf8_getenv
#define LoadLibraryExA utf8_LoadLibraryExA
#define GetModuleFileNameA utf8_GetModuleFileNameA
#endif
#endif

#endif
