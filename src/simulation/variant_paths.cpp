#include "simulation/variant_paths.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* suffix_option = "-saveddirsuffix=";
constexpr std::size_t suffix_max = 63;
constexpr std::size_t local_app_data_max = 259;
constexpr std::size_t derived_root_max = 256;

}  // namespace

std::size_t read_simulation_text(const unsigned char* at, std::size_t available, char out[simulation_text_field + 1]) {
  out[0] = '\0';
  if (available > simulation_text_field) available = simulation_text_field;
  for (std::size_t i = 0; i < available; ++i) {
    if (at[i] == 0) {
      std::memcpy(out, at, i);
      out[i] = '\0';
      return i;
    }
    if (at[i] < 0x20 || at[i] > 0x7E) return 0;
  }
  return 0;
}

void saved_dir_suffix(const char* command_line, char out[64]) {
  out[0] = '\0';
  const char* found = command_line ? std::strstr(command_line, suffix_option) : nullptr;
  if (!found) return;
  const char* value = found + std::strlen(suffix_option);
  std::size_t n = 0;
  while (n < suffix_max && value[n] && value[n] != ' ' && value[n] != '\t' && value[n] != '"') ++n;
  std::memcpy(out, value, n);
  out[n] = '\0';
}

variant_directory_outcome derive_variant_directory(const char* data_root, const char* reload_folder,
                                                   const char* local_app_data, const char* command_line, char* out,
                                                   std::size_t size) {
  if (size == 0) return variant_directory_outcome::too_long;
  out[0] = '\0';
  char derived[derived_root_max + 1];
  if (!data_root[0]) {
    if (!local_app_data || !local_app_data[0]) return variant_directory_outcome::no_profile;
    if (std::strlen(local_app_data) > local_app_data_max) return variant_directory_outcome::too_long;
    char suffix[64];
    saved_dir_suffix(command_line, suffix);
    std::snprintf(derived, sizeof derived, "%s\\Meteorite\\Saved%s%s\\BlamData\\", local_app_data,
                  suffix[0] ? "_" : "", suffix);
    derived[derived_root_max] = '\0';  // some C runtimes leave a cut text unterminated
    data_root = derived;
  }
  if (!reload_folder[0]) reload_folder = "HotReload";
  std::size_t root_length = std::strlen(data_root);
  const char* separator = data_root[root_length - 1] == '\\' ? "" : "\\";
  // A cut directory would put the variant somewhere the simulation never looks.
  int length = std::snprintf(out, size, "%s%s%s\\", data_root, separator, reload_folder);
  if (length < 0 || static_cast<std::size_t>(length) >= size) {
    out[0] = '\0';
    return variant_directory_outcome::too_long;
  }
  return variant_directory_outcome::formed;
}
