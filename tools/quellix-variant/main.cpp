// quellix-variant: tells a modder whether the module would stage a Megalo variant, why not,
// and where in its bits.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "base/platform_path.h"
#include "variant/field_map.h"
#include "variant/variant.h"
#include "variant/variant_json.h"

namespace {

// The three exit statuses of every command: exit_invalid for a variant the validator refuses or
// JSON that cannot be encoded; exit_trouble for unreadable files, wrong command lines, failed
// writes and running out of memory.
constexpr int exit_valid = 0;
constexpr int exit_invalid = 1;
constexpr int exit_trouble = 2;

// Printed to standard output for help and to standard error, after the complaint, for a usage
// error.
const char usage_text[] =
    "usage: quellix-variant check FILE...\n"
    "       quellix-variant explain FILE\n"
    "       quellix-variant dump [--force] FILE\n"
    "       quellix-variant build [--force] FILE.json OUT.mglo\n"
    "\n"
    "check    validates each Megalo game variant (.mglo) with the module's own validator and\n"
    "         prints one line per file: FILE: valid, FILE: invalid: REASON, or FILE: error: ...\n"
    "         Exit status 0 when every file is valid, 1 when one is not, 2 when a file cannot\n"
    "         be read or the command line is wrong.\n"
    "explain  prints the variant's field map, one field a line (bit offset, width, path, value),\n"
    "         then valid, or the reason and the refused field with its bit range (first..last).\n"
    "dump     prints every field of the variant as JSON (variant.schema.json describes it); an\n"
    "         invalid variant is reported as by check (exit status 1). --force dumps it all the\n"
    "         same, as far as it decodes, with the refusal and the bits after it, for repair.\n"
    "build    encodes such JSON into OUT.mglo and validates it; JSON that cannot be encoded, or a\n"
    "         variant the validator refuses, is reported and nothing is written (--force writes\n"
    "         a refused variant all the same). - reads standard input or writes standard output;\n"
    "         check, explain and dump read standard input for - as well.\n";

// What the validator gets of a file: its true length, and its bytes when the simulation would
// read them at all (a file over the limit is refused on its length, so no more of it is read).
struct variant_file {
  // Empty for a file over variant_byte_limit; otherwise all of the file, at most the limit.
  std::vector<uint8_t> bytes;
  uint64_t length = 0;
};

// Falls back to the given text when the failing call left errno at zero.
std::string errno_text(int error, const char* otherwise) { return error != 0 ? std::strerror(error) : otherwise; }

void binary_mode(std::FILE* stream);

// Reads one byte past variant_byte_limit, which is how an oversized file is told apart without
// reading all of it. With limit L, a file of L bytes is kept whole. A file of L+5 gives got = L+1,
// so its length comes from file_size (L+5) or from counting the rest on top of L+1.
std::optional<variant_file> read_file(const std::string& path, std::string& error) {
  std::error_code ec;
  // A folder gets its own message. If is_directory fails, ec is set, the result is false, and the
  // path falls through to the open.
  if (path != "-" && std::filesystem::is_directory(quellix::filesystem_path(path.c_str()), ec)) {
    error = "is a folder, not a variant file";
    return std::nullopt;
  }
  // Cleared so that a nonzero errno afterwards belongs to the open or read below.
  errno = 0;
  if (path == "-") binary_mode(stdin);
  std::FILE* file = path == "-" ? stdin : quellix::open_path(path.c_str(), "rb");
  if (file == nullptr) {
    error = errno_text(errno, "cannot open");
    return std::nullopt;
  }
  variant_file variant;
  // Limit plus one: see the function comment above.
  variant.bytes.resize(quellix::variant_byte_limit + 1);
  const size_t got = std::fread(variant.bytes.data(), 1, variant.bytes.size(), file);
  variant.bytes.resize(got);
  variant.length = got;
  if (got > quellix::variant_byte_limit) {
    // Too large: only the length matters now. A regular file tells it; anything else is counted.
    const auto size = path == "-" ? 0 : std::filesystem::file_size(quellix::filesystem_path(path.c_str()), ec);
    // file_size is trusted only for a named file, without error, and no smaller than what was
    // already read. Standard input, or a size that disagrees, is counted chunk by chunk instead.
    if (path != "-" && !ec && size >= got) {
      variant.length = size;
    } else {
      uint8_t chunk[65536];
      size_t more = 0;
      while ((more = std::fread(chunk, 1, sizeof chunk, file)) > 0) variant.length += more;
    }
    // The bytes are dropped because validate refuses an oversized file on its length alone.
    variant.bytes.clear();
  }
  const bool failed = std::ferror(file) != 0;
  // errno is saved before fclose can change it. Standard input is never closed.
  const int read_errno = errno;
  if (file != stdin) std::fclose(file);
  if (failed) {
    error = errno_text(read_errno, "read failed");
    return std::nullopt;
  }
  return variant;
}

// A vector's data() may be null when it is empty; the validator tells null from empty.
const uint8_t* bytes_of(const std::vector<uint8_t>& bytes) {
  // A static zero byte, so an empty file still passes a non-null pointer with length 0.
  static const uint8_t no_bytes = 0;
  return bytes.empty() ? &no_bytes : bytes.data();
}

quellix::decode_result<quellix::game_variant> validate(const variant_file& file) {
  // The size check comes first, so an oversized file, whose bytes are empty, never reaches
  // read_valid_variant.
  if (auto size = quellix::check_variant_size(file.length); !size) return std::move(size.error());
  return quellix::read_valid_variant(bytes_of(file.bytes), file.length);
}

// Results and read errors alike go to standard output. The status only rises: invalid replaces
// only valid. For example, A invalid, B unreadable, C invalid gives 1, then 2, and it stays 2.
int check(const std::vector<std::string>& paths) {
  int status = exit_valid;
  for (const auto& path : paths) {
    std::string error;
    auto file = read_file(path, error);
    if (!file) {
      std::cout << path << ": error: " << error << '\n';
      status = exit_trouble;
      continue;
    }
    auto variant = validate(*file);
    if (variant) {
      std::cout << path << ": valid\n";
    } else {
      std::cout << path << ": invalid: " << quellix::describe(variant.error()) << '\n';
      if (status == exit_valid) status = exit_invalid;
    }
  }
  return status;
}

int explain(const std::string& path) {
  std::string error;
  auto file = read_file(path, error);
  if (!file) {
    std::cerr << path << ": error: " << error << '\n';
    return exit_trouble;
  }
  // An oversized file has no bytes kept, so its map is made from the length alone.
  const quellix::field_map map = file->length > quellix::variant_byte_limit
                                   ? quellix::map_oversized(file->length)
                                   : quellix::map_fields(bytes_of(file->bytes), file->length);
  std::cout << quellix::explain_text(map);
  return map.refusal ? exit_invalid : exit_valid;
}

int dump(const std::string& path, bool force) {
  std::string error;
  auto file = read_file(path, error);
  if (!file) {
    std::cerr << path << ": error: " << error << '\n';
    return exit_trouble;
  }
  // Messages go to standard error here (see below); only JSON is written to standard output.
  if (auto variant = validate(*file); !variant) {
    // stdout carries only JSON, so that a refusal never reaches a JSON reader as data.
    std::cerr << path << ": invalid: " << quellix::describe(variant.error()) << '\n';
    // --force cannot help an oversized file, whose bytes were never kept.
    if (!force || file->length > quellix::variant_byte_limit) {
      if (!force) std::cerr << path << ": dump --force writes it as far as it decodes, with the refusal, for repair\n";
      return exit_invalid;
    }
    const quellix::field_map map = quellix::map_fields(bytes_of(file->bytes), file->length);
    // A forced dump still exits 1, so a script cannot mistake it for a valid variant.
    std::cout << quellix::dump_refused_json(map, bytes_of(file->bytes), file->length);
    return exit_invalid;
  }
  std::cout << quellix::dump_json(quellix::map_fields(bytes_of(file->bytes), file->length));
  return exit_valid;
}

// Far more than the JSON of any variant the simulation reads; a bound on what is held.
constexpr size_t json_limit = 256u << 20;

// Standard input and output carry bytes as they are, also where the C runtime would translate
// line ends.
void binary_mode(std::FILE* stream) {
#if defined(_WIN32)
  // On Windows the C runtime would otherwise turn line ends into CR LF, or back, inside binary
  // data.
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

// Reads in 64 KiB chunks. The loop reads a chunk before it tests the size, so the text stops
// growing once it is past json_limit. Text of exactly json_limit bytes is accepted; one byte more
// is kept and then refused below.
std::optional<std::string> read_text(const std::string& path, std::string& error) {
  std::error_code ec;
  if (path != "-" && std::filesystem::is_directory(quellix::filesystem_path(path.c_str()), ec)) {
    error = "is a folder, not a JSON file";
    return std::nullopt;
  }
  errno = 0;
  if (path == "-") binary_mode(stdin);
  std::FILE* file = path == "-" ? stdin : quellix::open_path(path.c_str(), "rb");
  if (file == nullptr) {
    error = errno_text(errno, "cannot open");
    return std::nullopt;
  }
  std::string text;
  char chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= json_limit) text.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  const int read_errno = errno;
  if (file != stdin) std::fclose(file);
  if (failed) {
    error = errno_text(read_errno, "read failed");
    return std::nullopt;
  }
  // Checked after any read error, so a failed read is reported as such.
  if (text.size() > json_limit) {
    error = "larger than " + std::to_string(json_limit) + " bytes; no variant's JSON is";
    return std::nullopt;
  }
  return text;
}

// Standard output is flushed rather than closed. A failed flush or close counts as a failed write,
// since buffered bytes may only fail there.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  errno = 0;
  if (path == "-") binary_mode(stdout);
  std::FILE* file = path == "-" ? stdout : quellix::open_path(path.c_str(), "wb");
  if (file == nullptr) {
    error = errno_text(errno, "cannot create");
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_errno = errno;
  // errno was saved from the fwrite before this call could change it.
  const bool closed = file == stdout ? std::fflush(file) == 0 : std::fclose(file) == 0;
  if (!written || !closed) {
    error = errno_text(write_errno, "write failed");
    return false;
  }
  return true;
}

// Nothing is opened for writing until encoding and the refusal check have passed, so an invalid
// variant without --force leaves OUT untouched. With --force a refused variant is written and
// still exits 1.
int build(const std::string& json_path, const std::string& out_path, bool force) {
  std::string error;
  auto text = read_text(json_path, error);
  if (!text) {
    std::cerr << json_path << ": error: " << error << '\n';
    return exit_trouble;
  }
  auto encoded = quellix::encode_variant_json(*text);
  if (!encoded) {
    std::cerr << json_path << ": cannot be encoded: " << quellix::describe(encoded.error()) << '\n';
    return exit_invalid;
  }
  if (encoded->refusal) {
    std::cerr << json_path << ": invalid: " << encoded->refusal_text << '\n';
    if (!force) return exit_invalid;
  }
  if (!write_bytes(out_path, encoded->bytes, error)) {
    std::cerr << out_path << ": error: " << error << '\n';
    return exit_trouble;
  }
  return encoded->refusal ? exit_invalid : exit_valid;
}

int usage_error(const std::string& what) {
  std::cerr << "quellix-variant: " << what << "\n\n" << usage_text;
  return exit_trouble;
}

int run(int argc, char** argv) {
  // --force is seen only as the first word after build or dump. "build a.json --force out.mglo"
  // has three paths and is a usage error, and check takes "--force" as a file name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << usage_text;
    return exit_valid;
  }
  const std::vector<std::string> files(args.begin() + 1, args.end());
  if (command != "check" && command != "explain" && command != "dump" && command != "build") {
    return usage_error("unknown command " + command);
  }
  // Checked before files[0] is read below.
  if (files.empty()) return usage_error("no FILE given");
  if (command == "build") {
    const bool force = files[0] == "--force";
    const std::vector<std::string> paths(files.begin() + (force ? 1 : 0), files.end());
    // After --force is taken off, exactly the JSON path and the output path must remain.
    if (paths.size() != 2) return usage_error("build takes FILE.json and OUT.mglo");
    return build(paths[0], paths[1], force);
  }
  if (command == "check") return check(files);
  if (command == "dump" && files[0] == "--force") {
    if (files.size() != 2) return usage_error("dump --force takes one FILE");
    return dump(files[1], true);
  }
  if (files.size() > 1) return usage_error(command + " takes one FILE");
  // Only explain and plain dump get here; each takes exactly one file.
  return command == "explain" ? explain(files[0]) : dump(files[0], false);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // File names as the user typed them, whatever the code page: argv holds them in the code page.
  quellix::utf8_arguments(argc, argv);
#endif
  // Only std::bad_alloc is turned into exit_trouble here; any other exception leaves run uncaught.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "quellix-variant: out of memory\n";
    return exit_trouble;
  }
}
