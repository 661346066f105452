#include "process/clean_profile.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* game_subfolder = "Meteorite\\Binaries\\Win64\\";
// Set with the profile: a process of the same game started by another (a test's child, a
// second session a script starts) keeps the environment it was given, changes included.
constexpr const char* profile_marker = "QUELLIX_GAME_PROFILE";

struct profile_variable {
  const char* name;
  const char* folder;  // under ROOT\Profile\ ("" for the profile itself)
};

// Under Wine the prefix's registry sets these for every process it starts, whatever the
// environment wine was started with; setting them here is what reaches the module and scripts.
const profile_variable variables[] = {
    {"USERPROFILE", ""},
    {"APPDATA", "AppData\\Roaming"},
    {"LOCALAPPDATA", "AppData\\Local"},
    {"TEMP", "Temp"},
    {"TMP", "Temp"},
    {"ALLUSERSPROFILE", "ProgramData"},
    {"ProgramData", "ProgramData"},
    {"PUBLIC", "Public"},
};

// Sets a variable for the process and for the C runtime's copy that getenv (Lua's os.getenv
// among them) reads, which the C runtime took before main and never reads again.
void set_variable(const std::string& name, const std::string& value) {
  _putenv((name + "=" + value).c_str());
  SetEnvironmentVariableA(name.c_str(), value.c_str());
}

// Creates every folder along `path` below its drive.
void create_folders(const std::string& path) {
  for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
}

}  // namespace

std::string use_game_folder_profile() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  std::string dir(path, length);
  dir.erase(dir.find_last_of('\\') + 1);
  const std::size_t sub = std::strlen(game_subfolder);
  if (dir.size() <= sub || _stricmp(dir.c_str() + dir.size() - sub, game_subfolder) != 0) return "";
  const std::string profile = dir.substr(0, dir.size() - sub) + "Profile\\";
  char inherited[MAX_PATH] = {};
  if (GetEnvironmentVariableA(profile_marker, inherited, MAX_PATH) && profile == inherited) return profile;
  for (const profile_variable& v : variables) {
    std::string folder = profile + v.folder;
    if (folder.back() == '\\') folder.pop_back();
    create_folders(folder);
    set_variable(v.name, folder);
  }
  // HOMEDRIVE and HOMEPATH together name the profile too.
  set_variable("HOMEDRIVE", profile.substr(0, 2));
  set_variable("HOMEPATH", profile.substr(2, profile.size() - 3));
  set_variable(profile_marker, profile);
  return profile;
}
