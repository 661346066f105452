#pragma once
// Collects what a directory-index walk reports, as readable text.

#include <string>
#include <string_view>
#include <vector>

namespace quellix::test {

// Code units below 128 as they are, others as \uXXXX, so failures print legibly.
inline std::string readable(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 128) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
      out += buf;
    }
  }
  return out;
}

struct walk_log {
  std::vector<std::u16string> mount_points;
  std::vector<std::u16string> paths;

  static void record(void* context, std::u16string_view mount_point, std::u16string_view relative_path) {
    auto* log = static_cast<walk_log*>(context);
    log->mount_points.emplace_back(mount_point);
    log->paths.emplace_back(relative_path);
  }

  std::vector<std::string> readable_paths() const {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(readable(p));
    return out;
  }
};

}  // namespace quellix::test
