// Where a UTF-8 path meets the platform: on Windows the wide calls, every path reduced by the one
// rule (path_rule.h) and given in its \\?\ form; elsewhere the path as it is. The module, the tools and the registry's
// file reading open files only through here, so no path goes through an 8-bit code page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/path_rule.h"

namespace quellix {

// fopen of a UTF-8 path. Null when the file does not open, or when the path is not UTF-8.
std::FILE* open_path(const char* path, const char* mode);

// The platform's reason for the failure of the last call on this thread that set one (on
// Windows GetLastError, elsewhere errno), as UTF-8, "Access denied. (error 5)" or the like.
std::uint32_t last_platform_error();

// The code a container read gives for a file whose name Windows opens as a device (COM1.utoc):
// the engine cannot open it as a file, so the scan does not either, on any platform.
inline constexpr std::uint32_t device_name_error = 0x20000101;  // an application's own code
inline constexpr const char* device_name_reason =
    "its name is a reserved device name: Windows opens the device, not a file, by that name";
std::string platform_reason(std::uint32_t error);

// A UTF-8 path as std::filesystem takes it (on Windows its wide, extended-length form: a narrow
// path would be read in the code page), and a name from std::filesystem as UTF-8.
std::filesystem::path filesystem_path(const char* path);
std::string utf8_name(const std::filesystem::path& path);

#ifdef _WIN32
// The process's current folder, whole; empty when the platform does not give it.
std::u16string current_folder();
// A wide path reduced by the one rule against the current folder.
reduced_path reduced_platform_path(std::wstring_view path);
// The \\?\ form of a UTF-8 path, reduced by the one rule; empty when the text is not UTF-8 or
// names no file (a device's own path, a relative path with no current folder).
std::wstring platform_path(std::string_view path);
// The same from a wide path.
std::wstring platform_path(std::wstring_view path);
// UTF-8 of a wide text.
std::string utf8_of(std::wstring_view text);
// The program's arguments as UTF-8, from the wide command line (argv is in the code page).
bool utf8_arguments(int& argc, char**& argv);
#endif

}  // namespace quellix
