#include "simulation/staging.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/module.h"
#include "bridge/refusals.h"
#include "simulation/sha256.h"
#include "simulation/sim_module.h"
#include "simulation/variant_paths.h"
#include "variant/validate.h"

namespace {

constexpr std::uint32_t variant_name_offset = 0x152A7C0;
constexpr char staged_name[8] = "quellix";  // seven letters and the zero byte
constexpr std::size_t input_limit = 32768;

unsigned char input_buffer[input_limit];

void read_text_at(const std::uint8_t* base, std::uint32_t offset, char out[simulation_text_field + 1]) {
  std::uint64_t size = simulation_image_size(base);
  std::uint64_t available = offset < size ? size - offset : 0;
  read_simulation_text(base + offset, static_cast<std::size_t>(available < simulation_text_field ? available : simulation_text_field), out);
}

// Each directory along the path, from the fourth character on (past "C:\"); existing ones fail
// quietly.
void create_directories(const char* path) {
  char partial[MAX_PATH];
  std::size_t length = std::strlen(path);
  for (std::size_t i = 3; i < length && i < sizeof partial; ++i) {
    if (path[i] != '\\') continue;
    std::memcpy(partial, path, i);
    partial[i] = '\0';
    CreateDirectoryA(partial, nullptr);
  }
}

bool write_whole_file(const char* path, const unsigned char* bytes, std::size_t length) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes, 1, length, file) == length;
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

// The variant goes to a file beside the staged one first and replaces it whole, so a write that
// fails half-way leaves the variant staged before in place.
// A path too long to take the extra ending is written in place; if that write fails, the
// half-written file is removed, since the simulation would load it unvalidated.
bool replace_file(const char* path, const unsigned char* bytes, std::size_t length) {
  char fresh[MAX_PATH];
  int n = std::snprintf(fresh, sizeof fresh, "%s.new", path);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof fresh) {
    if (write_whole_file(path, bytes, length)) return true;
    DeleteFileA(path);
    return false;
  }
  if (write_whole_file(fresh, bytes, length) && MoveFileExA(fresh, path, MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileA(fresh);
  return false;
}

// The file of the last variant staged in this process and the bytes written there; empty before
// the first.
char staged_path[MAX_PATH];
unsigned char staged_bytes[input_limit];
std::size_t staged_length = 0;
// The name field as it was before the first staging since the last unstaging, for an unstaging
// to put back.
unsigned char name_before[sizeof staged_name];
bool name_saved = false;

variant_directory_outcome form_variant_directory(const std::uint8_t* base, char* out, std::size_t size);

// Whether the file at `path` holds exactly the bytes staged in this process.
bool holds_staged_variant(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  static unsigned char now[input_limit + 1];
  const std::size_t length = std::fread(now, 1, sizeof now, file);
  std::fclose(file);
  return length == staged_length && std::memcmp(now, staged_bytes, length) == 0;
}

// After a refusal: when the variant staged earlier in this process is still in its file, that
// file is where the simulation looks now, and the simulation names it, the next round reset
// loads that one, not the default the refusal line speaks of. Otherwise nothing is said.
void say_what_stays_staged(const std::uint8_t* base) {
  if (!staged_path[0]) return;
  if (!simulation_reaches(base, variant_name_offset, sizeof staged_name)) return;
  if (std::memcmp(base + variant_name_offset, staged_name, sizeof staged_name) != 0) return;
  char directory[MAX_PATH];
  char path[MAX_PATH];
  if (form_variant_directory(base, directory, sizeof directory) != variant_directory_outcome::formed) return;
  const int n = std::snprintf(path, sizeof path, "%squellix.mglo", directory);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof path || std::strcmp(path, staged_path) != 0) return;
  if (!holds_staged_variant(path)) return;
  log_line("megalo: the variant staged earlier stays staged; the next round reset loads it");
}

enum class staging { staged, refused, not_named };

// Validates, writes and names the variant. A refusal is logged with its reason; a name field
// that cannot be made writable is not (the file stays written).
staging try_stage(std::uint8_t* base, const unsigned char* bytes, std::size_t length) {
  char reason[512];
  if (validate_variant_reason(bytes, length, reason, sizeof reason) != 0) {
    log_line("megalo: the variant failed validation; refusing to stage it (the default variant runs)");
    log_refusal(refusal_kind::variant, "megalo: %s", reason);
    return staging::refused;
  }
  char directory[MAX_PATH];
  switch (variant_directory(base, directory, sizeof directory)) {
    case variant_directory_outcome::formed:
      break;
    case variant_directory_outcome::no_profile:
      log_refusal(refusal_kind::variant, "megalo: no variant directory (LOCALAPPDATA unset); the default variant runs");
      return staging::refused;
    case variant_directory_outcome::too_long:
      log_refusal(refusal_kind::variant, "megalo: the variant directory does not fit in 260 bytes; the default variant runs");
      return staging::refused;
  }
  char path[MAX_PATH];
  int path_length = std::snprintf(path, sizeof path, "%s%s.mglo", directory, "quellix");
  path[sizeof path - 1] = '\0';
  // A cut path would name another file: refuse it rather than write there.
  bool fits = path_length > 0 && static_cast<std::size_t>(path_length) < sizeof path;
  if (!fits || !replace_file(path, bytes, length)) {
    log_refusal(refusal_kind::variant, "megalo: could not write %s; the default variant runs", path);
    return staging::refused;
  }
  if (!simulation_reaches(base, variant_name_offset, sizeof staged_name)) return staging::not_named;
  unsigned char before[sizeof staged_name];
  std::memcpy(before, base + variant_name_offset, sizeof before);
  if (!write_simulation_data(base + variant_name_offset, staged_name, sizeof staged_name)) return staging::not_named;
  if (!name_saved) {
    std::memcpy(name_before, before, sizeof name_before);
    name_saved = true;
  }
  log_line("megalo: %s installed; the next round reset loads it", path);
  std::memcpy(staged_path, path, sizeof staged_path);
  staged_length = length < sizeof staged_bytes ? length : sizeof staged_bytes;
  std::memcpy(staged_bytes, bytes, staged_length);
  return staging::staged;
}

}  // namespace

namespace {

// Where the simulation looks for variants now, from its own texts or the profile.
variant_directory_outcome form_variant_directory(const std::uint8_t* base, char* out, std::size_t size) {
  char data_root[simulation_text_field + 1];
  char reload_folder[simulation_text_field + 1];
  read_text_at(base, simulation_data_root_offset, data_root);
  read_text_at(base, simulation_reload_folder_offset, reload_folder);

  char local_app_data[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", local_app_data, sizeof local_app_data);
  // Too long for the buffer (n is then the size it would need): only the data root can help.
  if (n >= sizeof local_app_data && !data_root[0]) return variant_directory_outcome::too_long;
  const char* value = n > 0 && n < sizeof local_app_data ? local_app_data : nullptr;
  return derive_variant_directory(data_root, reload_folder, value, GetCommandLineA(), out, size);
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
  switch (try_stage(base, bytes, length)) {
    case staging::staged:
      return 1;
    case staging::refused:
      say_what_stays_staged(base);
      return 0;
    case staging::not_named:
      return 0;
  }
  return 0;
}

bool unstage_variant(char* reason, std::size_t size) {
  ensure_started();
  if (!staged_path[0]) {
    std::snprintf(reason, size, "nothing is staged");
    log_refusal(refusal_kind::variant, "megalo: nothing to unstage; no variant is staged by this module");
    return false;
  }
  std::uint8_t* base = simulation_base();
  if (!base || !simulation_reaches(base, variant_name_offset, sizeof staged_name)) {
    std::snprintf(reason, size, "the simulation is not loaded");
    log_refusal(refusal_kind::variant, "megalo: the simulation is not loaded; the variant stays staged");
    return false;
  }
  if (name_saved && !write_simulation_data(base + variant_name_offset, name_before, sizeof name_before)) {
    std::snprintf(reason, size, "the simulation's variant name cannot be written");
    log_refusal(refusal_kind::variant, "megalo: the simulation's variant name cannot be written; the variant stays staged");
    return false;
  }
  // Only the file this module wrote goes; one written over since is someone else's.
  const bool ours = holds_staged_variant(staged_path);
  if (ours) DeleteFileA(staged_path);
  log_line("megalo: unstaged %s%s; the next round reset runs the default variant", staged_path,
           ours ? "" : " (the file holds another variant now and stays)");
  staged_path[0] = '\0';
  staged_length = 0;
  name_saved = false;  // the next staging starts afresh from what the field holds then
  return true;
}

std::string variant_status_line() {
  if (!staged_path[0]) return "variant none";
  std::FILE* file = std::fopen(staged_path, "rb");
  if (!file) return "variant none";
  static unsigned char now[input_limit + 1];
  const std::size_t length = std::fread(now, 1, sizeof now, file);
  std::fclose(file);
  char digest[65];
  sha256_hex(now, length, digest);
  char name[sizeof staged_name + 1] = "-";
  if (std::uint8_t* base = simulation_base(); base && simulation_reaches(base, variant_name_offset, sizeof staged_name)) {
    std::memcpy(name, base + variant_name_offset, sizeof staged_name);
    name[sizeof staged_name] = '\0';
    if (!name[0]) std::snprintf(name, sizeof name, "-");
  }
  char head[128];
  std::snprintf(head, sizeof head, "variant %llu %s %s ", static_cast<unsigned long long>(length), digest, name);
  return std::string(head) + staged_path;
}

extern "C" int quellix_megalo_variant(void*) {
  ensure_started();
  char path[MAX_PATH];
  if (!module_file_path("variant.mglo", path, sizeof path)) return 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    log_refusal(refusal_kind::variant, "megalo: cannot read %s; nothing is staged", path);
    return 0;
  }
  std::size_t length = std::fread(input_buffer, 1, sizeof input_buffer, file);
  unsigned char extra = 0;
  bool too_large = std::fread(&extra, 1, 1, file) == 1;
  std::fclose(file);
  if (too_large) {
    log_refusal(refusal_kind::variant, "megalo: %s is too large; refusing to stage it (the default variant runs)", path);
    if (std::uint8_t* base = simulation_base()) say_what_stays_staged(base);
    return 0;
  }
  stage_variant(input_buffer, length);
  return 0;
}
