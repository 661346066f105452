/*
 * Lists the .utoc entries directly in one folder and orders them by name with ASCII letters folded
 * to upper case. The listing runs through std::filesystem with error codes, keeps each name whose
 * last five bytes fold to ".UTOC", then sorts with container_name_less so listing and comparison
 * share one folding.
 */
#include "registry/container_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/platform_path.h"

namespace quellix {
namespace {

// Only 'a' to 'z' change; bytes of 128 and above, such as those of UTF-8 sequences, pass as they
// are.
unsigned char ascii_upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool ends_with_utoc(const std::string& name) {
  static constexpr char suffix[] = ".UTOC";
  if (name.size() < 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    // For "Map.uToC" the last five bytes ".uToC" fold to ".UTOC" and match.
    if (ascii_upper(static_cast<unsigned char>(name[name.size() - 5 + i])) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool container_name_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return ascii_upper(static_cast<unsigned char>(x)) < ascii_upper(static_cast<unsigned char>(y));
  });
}

bool list_containers(const char* folder, std::vector<std::string>& names) noexcept {
  try {
    names.clear();
    std::error_code error;
    std::filesystem::directory_iterator it(filesystem_path(folder), error);
    if (error) return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
      std::string name = utf8_name(it->path().filename());
      if (ends_with_utoc(name)) names.push_back(std::move(name));
    }
    // A failed step of the iteration leaves `error` set, so a partly read folder gives false
    // rather than a short list.
    if (error) return false;
    // Names that differ only in ASCII case compare equal, and the stable sort keeps them in the
    // order the listing gave.
    std::stable_sort(names.begin(), names.end(), container_name_less);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quellix
