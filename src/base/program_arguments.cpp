#include "base/platform_path.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <vector>

namespace quellix {

// An object of its own: the module never takes its arguments, and links no shell32 for them.
bool utf8_arguments(int& argc, char**& argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return false;
  // Kept for the life of the program, as argv is.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count; ++i) texts.push_back(utf8_of(std::wstring_view(wide[i])));
  LocalFree(wide);
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
  return true;
}

}  // namespace quellix
#endif
