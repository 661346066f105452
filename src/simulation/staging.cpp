#include "simulation/staging.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bridge/module.h"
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

}  // namespace

int variant_directory(const void* simulation, char* out, std::size_t size) {
  auto base = static_cast<const std::uint8_t*>(simulation);
  char data_root[simulation_text_field + 1];
  char reload_folder[simulation_text_field + 1];
  read_text_at(base, simulation_data_root_offset, data_root);
  read_text_at(base, simulation_reload_folder_offset, reload_folder);

  char local_app_data[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", local_app_data, sizeof local_app_data);
  // Unset, or too long for the buffer (n is then the size it would need): treated alike.
  const char* value = n > 0 && n < sizeof local_app_data ? local_app_data : nullptr;
  if (!derive_variant_directory(data_root, reload_folder, value, GetCommandLineA(), out, size)) return 0;
  create_directories(out);
  return 1;
}

int stage_variant(const unsigned char* bytes, std::size_t length) {
  ensure_started();
  std::uint8_t* base = simulation_base();
  if (!base) return 0;
  if (validate_variant(bytes, length) != 0) {
    log_line("megalo: the variant failed validation; refusing to stage it (the default variant runs)");
    return 0;
  }
  char directory[MAX_PATH];
  if (!variant_directory(base, directory, sizeof directory)) {
    log_line("megalo: no variant directory (LOCALAPPDATA unset); the default variant runs");
    return 0;
  }
  char path[MAX_PATH];
  int path_length = std::snprintf(path, sizeof path, "%s%s.mglo", directory, "quellix");
  path[sizeof path - 1] = '\0';
  // A cut path would name another file: refuse it rather than write there.
  bool fits = path_length > 0 && static_cast<std::size_t>(path_length) < sizeof path;
  if (!fits || !write_whole_file(path, bytes, length)) {
    log_line("megalo: could not write %s; the default variant runs", path);
    return 0;
  }
  if (!simulation_reaches(base, variant_name_offset, sizeof staged_name) ||
      !write_simulation_data(base + variant_name_offset, staged_name, sizeof staged_name)) {
    return 0;
  }
  log_line("megalo: %s installed; the next round reset loads it", path);
  return 1;
}

extern "C" int quellix_megalo_variant(void*) {
  ensure_started();
  char path[MAX_PATH];
  if (!module_file_path("variant.mglo", path, sizeof path)) return 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  std::size_t length = std::fread(input_buffer, 1, sizeof input_buffer, file);
  unsigned char extra = 0;
  bool too_large = std::fread(&extra, 1, 1, file) == 1;
  std::fclose(file);
  if (too_large) {
    log_line("megalo: %s is too large; refusing to stage it (the default variant runs)", path);
    return 0;
  }
  stage_variant(input_buffer, length);
  return 0;
}
