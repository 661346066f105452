#include "host/reply_files.h"

#include <cstdio>

#include "base/platform_path.h"
#include "host/module.h"

namespace quellix {

bool read_request_file(const char* name, std::string& text) {
  try {
    const std::string path = module_file_path(name);
    if (path.empty()) return false;
    std::FILE* file = open_path(path.c_str(), "rb");
    if (!file) return false;
    text.clear();
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
  } catch (...) {
    // No memory for the path or the text: as a request that cannot be read.
    return false;
  }
}

void write_reply_file(const char* name, std::string_view text) {
  try {
    std::string path = module_file_path(name);
    if (path.empty()) return;
    std::FILE* file = open_path(path.c_str(), "wb");
    if (!file) {
      log_line("could not write %s: %s", path.c_str(), platform_reason(last_platform_error()).c_str());
      return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::string trouble = log_failure();
    if (!trouble.empty()) {
      std::fputc('\n', file);
      std::fwrite(trouble.data(), 1, trouble.size(), file);
    }
    std::fclose(file);
  } catch (...) {
    // No memory for the path: no reply file, as when it cannot be opened.
  }
}

}  // namespace quellix
