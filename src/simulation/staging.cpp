#include "simulation/staging.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/path_rule.h"
#include "base/platform_path.h"
#include "base/text.h"
#include "host/module.h"
#include "host/refusals.h"
#include "simulation/handlers.h"
#include "simulation/sha256.h"
#include "simulation/sim_layout.h"
#include "simulation/sim_module.h"
#include "simulation/variant_paths.h"
#include "variant/validate.h"

namespace quellix {
namespace {

constexpr char staged_name[8] = "quellix";  // seven letters and the zero byte
constexpr std::size_t input_limit = 32768;
// A directory of 259 characters, each at most three bytes of UTF-8 (a pair of units gives four).
constexpr std::size_t directory_bytes = 3 * variant_directory_chars + 1;

unsigned char input_buffer[input_limit];

// Where the simulation loaded at `base` keeps the name of the variant its next round reset loads.
std::uint32_t variant_name_at(const std::uint8_t* base) { return simulation_layout_at(base).variant_name; }

void read_text_at(const std::uint8_t* base, std::uint32_t offset, char out[simulation_text_field + 1]) {
  std::uint64_t size = simulation_image_size(base);
  std::uint64_t available = offset < size ? size - offset : 0;
  read_simulation_text(base + offset, static_cast<std::size_t>(available < simulation_text_field ? available : simulation_text_field), out);
}

// A process variable as UTF-8 (the 8-bit call would give it in the code page, "?" where the
// code page has no letter); false when it is unset.
bool environment_utf8(const wchar_t* name, std::string& out) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      out.clear();
      return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (n < value.size()) {
      value.resize(n);
      out = utf8_of(std::wstring_view(value));
      return true;
    }
    value.resize(n);
  }
}

// Each directory along the path, from the fourth character on (past "C:\"); existing ones fail
// quietly.
void create_directories(const std::string& path) {
  for (std::size_t i = path.find('\\', 3); i != std::string::npos; i = path.find('\\', i + 1)) {
    CreateDirectoryW(platform_path(std::string_view(path).substr(0, i)).c_str(), nullptr);
  }
}

bool write_whole_file(const std::string& path, const unsigned char* bytes, std::size_t length, DWORD& error) {
  std::FILE* file = open_path(path.c_str(), "wb");
  if (!file) {
    error = GetLastError();
    return false;
  }
  bool ok = std::fwrite(bytes, 1, length, file) == length;
  if (!ok) error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  }
  return ok;
}

// The variant goes to a file beside the staged one first and replaces it whole, so a write that
// fails half-way leaves the variant staged before in place. On failure, `error` says why.
bool replace_file(const std::string& path, const unsigned char* bytes, std::size_t length, DWORD& error) {
  const std::string fresh = path + ".new";
  if (write_whole_file(fresh, bytes, length, error) &&
      MoveFileExW(platform_path(std::string_view(fresh)).c_str(), platform_path(std::string_view(path)).c_str(),
                  MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  if (error == ERROR_SUCCESS) error = GetLastError();
  DeleteFileW(platform_path(std::string_view(fresh)).c_str());
  return false;
}

// Every file this process staged a variant in since the last unstaging (UTF-8), with the bytes
// written there, the last staged at the back. The variant directory can move between two
// stagings (the simulation's texts, LOCALAPPDATA), and an unstaging takes back each.
struct staged_file {
  std::string path;
  std::vector<unsigned char> bytes;
};
std::vector<staged_file> staged_files;

const staged_file* last_staged() { return staged_files.empty() ? nullptr : &staged_files.back(); }

// The name field as it was before the first staging since the last unstaging, for an unstaging
// to put back.
unsigned char name_before[sizeof staged_name];
bool name_saved = false;

variant_directory_outcome form_variant_directory(const std::uint8_t* base, char* out, std::size_t size);

// The first bytes of the file at `path` (one more than a variant may have, so that a longer file
// shows as one), or null when it cannot be read. Valid until the next call.
const unsigned char* read_variant_file(const std::string& path, std::size_t* length) {
  std::FILE* file = open_path(path.c_str(), "rb");
  if (!file) return nullptr;
  static unsigned char bytes[input_limit + 1];
  *length = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  return bytes;
}

// Whether the file still holds exactly the bytes this process staged there.
bool holds_staged_variant(const staged_file& file) {
  std::size_t length = 0;
  const unsigned char* now = read_variant_file(file.path, &length);
  return now && length == file.bytes.size() && std::memcmp(now, file.bytes.data(), length) == 0;
}

void remember_staged(const std::string& path, const unsigned char* bytes, std::size_t length) {
  std::u16string wide;
  auto same = [&](const staged_file& f) {
    std::u16string other;
    return utf16_of(path, wide) && utf16_of(f.path, other) && same_path(wide, other);
  };
  std::erase_if(staged_files, same);
  staged_files.push_back({path, std::vector<unsigned char>(bytes, bytes + length)});
}

// After a refusal: when the variant staged earlier in this process is still in its file, that
// file is where the simulation looks now, and the simulation names it, the next round reset
// loads that one, not the default the refusal line speaks of. Otherwise nothing is said.
void say_what_stays_staged(const std::uint8_t* base) {
  const staged_file* staged = last_staged();
  if (!staged) return;
  const std::uint32_t name_offset = variant_name_at(base);
  if (!simulation_reaches(base, name_offset, sizeof staged_name)) return;
  if (std::memcmp(base + name_offset, staged_name, sizeof staged_name) != 0) return;
  char directory[directory_bytes];
  if (form_variant_directory(base, directory, sizeof directory) != variant_directory_outcome::formed) return;
  const std::string path = std::string(directory) + staged_name + ".mglo";
  if (path != staged->path || !holds_staged_variant(*staged)) return;
  log_line("megalo: the variant staged earlier stays staged; the next round reset loads it");
}

enum class staging { staged, refused, not_named };

// Validates, writes and names the variant. Every refusal is logged with its reason, which the
// status reply gives the mod.
staging try_stage(std::uint8_t* base, const unsigned char* bytes, std::size_t length) {
  char reason[512];
  if (validate_variant_reason(bytes, length, reason, sizeof reason) != 0) {
    log_line("megalo: the variant failed validation; refusing to stage it (the default variant runs)");
    log_refusal(refusal_kind::variant, "megalo: %s", reason);
    return staging::refused;
  }
  char directory[directory_bytes];
  switch (variant_directory(base, directory, sizeof directory)) {
    case variant_directory_outcome::formed:
      break;
    case variant_directory_outcome::no_profile:
      log_refusal(refusal_kind::variant, "megalo: no variant directory (LOCALAPPDATA unset); the default variant runs");
      return staging::refused;
    case variant_directory_outcome::too_long:
      log_refusal(refusal_kind::variant, "megalo: the variant directory would be longer than %u characters; the default variant runs",
                  static_cast<unsigned>(variant_directory_chars));
      return staging::refused;
  }
  const std::string path = std::string(directory) + staged_name + ".mglo";
  DWORD error = ERROR_SUCCESS;
  if (!replace_file(path, bytes, length, error)) {
    // The system's reason goes to the mod with the line.
    log_refusal(refusal_kind::variant, "megalo: could not write %s (%s); the default variant runs", path.c_str(),
                platform_reason(error).c_str());
    return staging::refused;
  }
  unsigned char before[sizeof staged_name];
  const std::uint32_t name_offset = variant_name_at(base);
  if (!simulation_reaches(base, name_offset, sizeof staged_name) ||
      (std::memcpy(before, base + name_offset, sizeof before),
       !write_simulation_data(base + name_offset, staged_name, sizeof staged_name))) {
    log_refusal(refusal_kind::variant, "megalo: %s written, but the simulation's variant name could not be set; it is not staged",
                path.c_str());
    return staging::not_named;
  }
  if (!name_saved) {
    std::memcpy(name_before, before, sizeof name_before);
    name_saved = true;
  }
  log_line("megalo: %s installed; the next round reset loads it", path.c_str());
  clear_refusal(refusal_kind::variant);
  remember_staged(path, bytes, length);
  return staging::staged;
}

}  // namespace

namespace {

// Where the simulation looks for variants now, from its own texts or the profile.
variant_directory_outcome form_variant_directory(const std::uint8_t* base, char* out, std::size_t size) {
  char data_root[simulation_text_field + 1];
  char reload_folder[simulation_text_field + 1];
  const simulation_layout layout = simulation_layout_at(base);
  read_text_at(base, layout.data_root, data_root);
  read_text_at(base, layout.reload_folder, reload_folder);

  std::string local_app_data;
  const bool has_profile = environment_utf8(L"LOCALAPPDATA", local_app_data);
  const std::string command_line = utf8_of(std::wstring_view(GetCommandLineW()));
  return derive_variant_directory(data_root, reload_folder, has_profile ? local_app_data.c_str() : nullptr,
                                  command_line.c_str(), out, size);
}

}  // namespace

variant_directory_outcome variant_directory(const void* simulation, char* out, std::size_t size) {
  const variant_directory_outcome outcome = form_variant_directory(static_cast<const std::uint8_t*>(simulation), out, size);
  if (outcome == variant_directory_outcome::formed) create_directories(out);
  return outcome;
}

int stage_variant(const unsigned char* bytes, std::size_t length) {
  ensure_started();
  std::uint8_t* base = simulation_base();
  if (!base) {
    log_refusal(refusal_kind::variant, "megalo: the simulation is not loaded; the variant is not staged");
    return 0;
  }
  try {
    switch (try_stage(base, bytes, length)) {
      case staging::staged:
        return 1;
      case staging::refused:
        say_what_stays_staged(base);
        return 0;
      case staging::not_named:
        return 0;
    }
  } catch (...) {
    log_refusal(refusal_kind::variant, "megalo: out of memory while staging; the default variant runs");
  }
  return 0;
}

bool unstage_variant(char* reason, std::size_t size) {
  ensure_started();
  refusal_call call("quellix_unstage");
  if (staged_files.empty()) {
    std::snprintf(reason, size, "nothing is staged");
    log_refusal(refusal_kind::variant, "megalo: nothing to unstage; no variant is staged by this module");
    return false;
  }
  std::uint8_t* base = simulation_base();
  const std::uint32_t name_offset = base ? variant_name_at(base) : 0;
  if (!base || !simulation_reaches(base, name_offset, sizeof staged_name)) {
    std::snprintf(reason, size, "the simulation is not loaded");
    log_refusal(refusal_kind::variant, "megalo: the simulation is not loaded; the variant stays staged");
    return false;
  }
  if (name_saved && !write_simulation_data(base + name_offset, name_before, sizeof name_before)) {
    std::snprintf(reason, size, "the simulation's variant name cannot be written");
    log_refusal(refusal_kind::variant, "megalo: the simulation's variant name cannot be written; the variant stays staged");
    return false;
  }
  // Every file this module wrote goes, wherever it was written; one written over since is
  // someone else's.
  for (const staged_file& file : staged_files) {
    const bool ours = holds_staged_variant(file);
    if (ours) DeleteFileW(platform_path(std::string_view(file.path)).c_str());
    log_line("megalo: unstaged %s%s; the next round reset runs the default variant", file.path.c_str(),
             ours ? "" : " (the file holds another variant now and stays)");
  }
  staged_files.clear();
  name_saved = false;  // the next staging starts afresh from what the field holds then
  clear_refusal(refusal_kind::variant);
  return true;
}

namespace {

// Text from game memory or a variant as one word of a status line: printable ASCII as it is,
// every other byte (a blank, a backslash, a control or a byte of 0x80 and more) as \xNN, so
// that the line always parses and stays UTF-8, whatever the bytes.
std::string escaped_word(const unsigned char* bytes, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char b = bytes[i];
    if (b > 0x20 && b < 0x7F && b != '\\') {
      out += static_cast<char>(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}

// The variant's own title (the first of its header's wide texts) as one status line's text:
// UTF-8, with line breaks and other controls as \xNN; empty when it has none.
std::string title_of(const std::vector<unsigned char>& bytes) {
  char16_t title[variant_title_chars + 1];
  const std::int32_t units = variant_title(bytes.data(), bytes.size(), reinterpret_cast<std::uint16_t*>(title),
                                           variant_title_chars + 1);
  if (units <= 0) return {};
  std::string text = utf8_of(std::u16string_view(title, static_cast<std::size_t>(units)));
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string variant_status_line() {
  const staged_file* staged = last_staged();
  if (!staged) return "variant none";
  std::size_t length = 0;
  const unsigned char* now = read_variant_file(staged->path, &length);
  if (!now) return "variant none";
  char digest[65];
  sha256_hex(now, length, digest);
  std::string name = "-";
  if (std::uint8_t* base = simulation_base(); base && simulation_reaches(base, variant_name_at(base), sizeof staged_name)) {
    const unsigned char* field = base + variant_name_at(base);
    const std::size_t used = static_cast<std::size_t>(
        std::find(field, field + sizeof staged_name, 0) - field);
    if (used > 0) name = escaped_word(field, used);
    if (name == "-") name = "\\x2d";
  }
  char head[128];
  std::snprintf(head, sizeof head, "variant %llu %s ", static_cast<unsigned long long>(length), digest);
  std::string line = std::string(head) + name + " " + staged->path;
  // The title of the variant in the file now, which may be another than the one staged.
  const std::string title = title_of(std::vector<unsigned char>(now, now + length));
  if (!title.empty()) line += "\nvariant_title " + title;
  return line;
}

namespace {

int megalo_variant(void*) {
  ensure_started();
  try {
    const std::string path = module_file_path("variant.mglo");
    if (path.empty()) return 0;
    std::FILE* file = open_path(path.c_str(), "rb");
    if (!file) {
      log_refusal(refusal_kind::variant, "megalo: cannot read %s; nothing is staged", path.c_str());
      return 0;
    }
    std::size_t length = std::fread(input_buffer, 1, sizeof input_buffer, file);
    unsigned char extra = 0;
    bool too_large = std::fread(&extra, 1, 1, file) == 1;
    std::fclose(file);
    if (too_large) {
      log_refusal(refusal_kind::variant, "megalo: %s is too large; refusing to stage it (the default variant runs)",
                  path.c_str());
      if (std::uint8_t* base = simulation_base()) say_what_stays_staged(base);
      return 0;
    }
    stage_variant(input_buffer, length);
  } catch (...) {
    log_refusal(refusal_kind::variant, "megalo: out of memory while reading variant.mglo; nothing is staged");
  }
  return 0;
}

}  // namespace

std::string unstage(std::string_view) {
  char reason[160];
  if (unstage_variant(reason, sizeof reason)) return "ok unstaged";
  char reply[200];
  std::snprintf(reply, sizeof reply, "error %s", reason);
  return reply;
}

}  // namespace quellix

// The exports, global and with C linkage: their names are the ones scripts call (exports.txt).
extern "C" int quellix_megalo_variant(void* state) { return quellix::megalo_variant(state); }
