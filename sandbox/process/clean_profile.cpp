#include "sandbox/process/clean_profile.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

constexpr const wchar_t* game_subfolder = L"Meteorite\\Binaries\\Win64\\";
// Set with the profile: a process of the same game started by another (a test's child, a
// second session a script starts) keeps the environment it was given, changes included.
constexpr const wchar_t* profile_marker = L"QUELLIX_GAME_PROFILE";
// The user's name, for a profile named as a user's is (ROOT\..\Users\NAME\); unset: ROOT\Profile\.
constexpr const wchar_t* user_variable = L"QUELLIX_GAME_USER";

struct profile_variable {
  const wchar_t* name;
  const wchar_t* folder;  // under the profile ("" for the profile itself)
};

// Under Wine the prefix's registry sets these for every process it starts, whatever the
// environment wine was started with; setting them here is what reaches the module and scripts.
const profile_variable variables[] = {
    {L"USERPROFILE", L""},
    {L"APPDATA", L"AppData\\Roaming"},
    {L"LOCALAPPDATA", L"AppData\\Local"},
    {L"TEMP", L"Temp"},
    {L"TMP", L"Temp"},
    {L"ALLUSERSPROFILE", L"ProgramData"},
    {L"ProgramData", L"ProgramData"},
    {L"PUBLIC", L"Public"},
};

std::wstring variable(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

// Sets a variable for the process and for the C runtime's copies that getenv and _wgetenv read,
// which the C runtime took before main and never reads again.
void set_variable(const std::wstring& name, const std::wstring& value) {
  _wputenv((name + L"=" + value).c_str());
  SetEnvironmentVariableW(name.c_str(), value.c_str());
}

// The extended-length form of a long full path, which the platform takes at any length.
std::wstring platform(const std::wstring& path) {
  return path.size() >= 248 && path.compare(0, 4, L"\\\\?\\") != 0 ? L"\\\\?\\" + path : path;
}

// Creates every folder along `path` below its drive.
void create_folders(const std::wstring& path) {
  for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    CreateDirectoryW(platform(path.substr(0, at)).c_str(), nullptr);
  }
  CreateDirectoryW(platform(path).c_str(), nullptr);
}

std::wstring executable_folder() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
  return path.erase(path.find_last_of(L'\\') + 1);
}

}  // namespace

std::wstring use_game_folder_profile() {
  const std::wstring dir = executable_folder();
  const std::size_t sub = std::wcslen(game_subfolder);
  if (dir.size() <= sub || _wcsicmp(dir.c_str() + dir.size() - sub, game_subfolder) != 0) return L"";
  const std::wstring root = dir.substr(0, dir.size() - sub);
  const std::wstring user = variable(user_variable);
  std::wstring profile = root + L"Profile\\";
  if (!user.empty()) {
    // Beside the game folder, as C:\Users\NAME\ is beside D:\Games\: a long game folder does not
    // make the profile long.
    std::wstring parent = root.substr(0, root.find_last_of(L'\\', root.size() - 2) + 1);
    profile = parent + L"Users\\" + user + L"\\";
  }
  if (variable(profile_marker) == profile) return profile;
  for (const profile_variable& v : variables) {
    std::wstring folder = profile + v.folder;
    if (folder.back() == L'\\') folder.pop_back();
    create_folders(folder);
    set_variable(v.name, folder);
  }
  // HOMEDRIVE and HOMEPATH together name the profile too.
  set_variable(L"HOMEDRIVE", profile.substr(0, 2));
  set_variable(L"HOMEPATH", profile.substr(2, profile.size() - 3));
  set_variable(profile_marker, profile);
  return profile;
}
