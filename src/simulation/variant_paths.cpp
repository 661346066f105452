#include "simulation/variant_paths.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace quellix {
namespace {

constexpr const char* suffix_option = "-saveddirsuffix=";
constexpr std::size_t suffix_max = 63;
constexpr std::size_t local_app_data_max = 259;
constexpr std::size_t derived_root_max = 256;

// Characters as the platform counts them (UTF-16 units) in a UTF-8 text: limits are in
// characters, and a Cyrillic or Japanese path takes two or three bytes for each.
std::size_t utf16_units(const char* text) {
  std::size_t units = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if ((*p & 0xC0) != 0x80) ++units;
    if (*p >= 0xF0) ++units;  // a pair
  }
  return units;
}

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
  std::string derived;
  if (!data_root[0]) {
    if (!local_app_data || !local_app_data[0]) return variant_directory_outcome::no_profile;
    if (utf16_units(local_app_data) > local_app_data_max) return variant_directory_outcome::too_long;
    char suffix[64];
    saved_dir_suffix(command_line, suffix);
    derived = std::string(local_app_data) + "\\Meteorite\\Saved" + (suffix[0] ? "_" : "") + suffix + "\\BlamData\\";
    // A root cut to its field would put the variant where the simulation never looks.
    if (utf16_units(derived.c_str()) > derived_root_max) return variant_directory_outcome::too_long;
    data_root = derived.c_str();
  }
  if (!reload_folder[0]) reload_folder = "HotReload";
  std::size_t root_length = std::strlen(data_root);
  const char* separator = data_root[root_length - 1] == '\\' ? "" : "\\";
  // A cut directory would put the variant somewhere the simulation never looks.
  int length = std::snprintf(out, size, "%s%s%s\\", data_root, separator, reload_folder);
  if (length < 0 || static_cast<std::size_t>(length) >= size || utf16_units(out) > variant_directory_chars) {
    out[0] = '\0';
    return variant_directory_outcome::too_long;
  }
  return variant_directory_outcome::formed;
}

}  // namespace quellix
