// quellix-variant: tells a modder whether the module would stage a Megalo variant, and why not.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "variant/json.h"
#include "variant/variant.h"

namespace {

constexpr int kValid = 0;
constexpr int kInvalid = 1;
constexpr int kTrouble = 2;

const char kUsage[] =
    "usage: quellix-variant check FILE...\n"
    "       quellix-variant dump FILE\n"
    "\n"
    "check  validates each Megalo game variant (.mglo) with the module's own validator and\n"
    "       prints one line per file: FILE: valid, FILE: invalid: REASON, or FILE: error: ...\n"
    "       Exit status 0 when every file is valid, 1 when one is not, 2 when a file cannot\n"
    "       be read or the command line is wrong.\n"
    "dump   prints the decoded variant as JSON; an invalid variant is reported as by check\n"
    "       (exit status 1).\n";

// The whole file, whatever its size: an oversized variant is reported with its true length.
std::optional<std::vector<uint8_t>> read_file(const std::string& path, std::string& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = errno != 0 ? std::strerror(errno) : "cannot open";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  const bool failed = std::ferror(file) != 0;
  const int read_errno = errno;
  std::fclose(file);
  if (failed) {
    error = read_errno != 0 ? std::strerror(read_errno) : "read failed";
    return std::nullopt;
  }
  return bytes;
}

// A vector's data() may be null when it is empty; the validator tells null from empty.
const uint8_t* bytes_of(const std::vector<uint8_t>& bytes) {
  static const uint8_t kNothing = 0;
  return bytes.empty() ? &kNothing : bytes.data();
}

int check(const std::vector<std::string>& paths) {
  int status = kValid;
  for (const auto& path : paths) {
    std::string error;
    auto bytes = read_file(path, error);
    if (!bytes) {
      std::cout << path << ": error: " << error << '\n';
      status = kTrouble;
      continue;
    }
    auto variant = megalo::read_valid_variant(bytes_of(*bytes), bytes->size());
    if (variant) {
      std::cout << path << ": valid\n";
    } else {
      std::cout << path << ": invalid: " << megalo::describe(variant.error()) << '\n';
      if (status == kValid) status = kInvalid;
    }
  }
  return status;
}

int dump(const std::string& path) {
  std::string error;
  auto bytes = read_file(path, error);
  if (!bytes) {
    std::cerr << path << ": error: " << error << '\n';
    return kTrouble;
  }
  auto variant = megalo::read_valid_variant(bytes_of(*bytes), bytes->size());
  if (!variant) {
    // stdout carries only JSON, so that a refusal never reaches a JSON reader as data.
    std::cerr << path << ": invalid: " << megalo::describe(variant.error()) << '\n';
    return kInvalid;
  }
  std::cout << megalo::variant_to_json(*variant);
  return kValid;
}

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    (args.empty() ? std::cerr : std::cout) << kUsage;
    return args.empty() ? kTrouble : kValid;
  }
  const std::vector<std::string> files(args.begin() + 1, args.end());
  if (args[0] == "check" && !files.empty()) return check(files);
  if (args[0] == "dump" && files.size() == 1) return dump(files[0]);
  std::cerr << "quellix-variant: unexpected arguments\n" << kUsage;
  return kTrouble;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "quellix-variant: out of memory\n";
    return kTrouble;
  }
}
