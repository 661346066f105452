// Writes the sample variants the sandbox tests stage: the .mglo files for the Lua scripts and the
// same bytes as a C++ header for sandbox_tests.exe. Run by hand when the samples change:
//   simulation_variants tests/simulation/data
#include <cstdio>
#include <string>
#include <vector>

#include "tests/variant/variant_builder.h"
#include "variant/validate.h"

using namespace quellix::testing;

namespace {

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: simulation_variants DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  variant_plan scripted;
  scripted.strings = texts({"Quellix", "Staged"});
  scripted.script_traits = {{0, 1}};
  scripted.conditions = {put_timer_condition};
  scripted.actions = {[](bit_writer& w) { put_apply_traits_action(w, 0); }, put_empty_action};
  scripted.triggers = {put_plain_trigger};
  const std::vector<std::pair<std::string, variant_plan>> samples = {{"smallest", variant_plan{}},
                                                                     {"scripted", scripted}};

  std::string header =
      "// Sample variants made with the variant builder by simulation_variants; do not edit.\n"
      "#pragma once\n\n";
  for (const auto& [name, plan] : samples) {
    const auto bytes = build_variant(plan).bytes;
    if (validate_variant(bytes.data(), bytes.size()) != 0) {
      std::fprintf(stderr, "simulation_variants: %s is not valid\n", name.c_str());
      return 1;
    }
    if (!write_bytes(dir + "/" + name + ".mglo", bytes)) {
      std::fprintf(stderr, "simulation_variants: cannot write %s.mglo\n", name.c_str());
      return 1;
    }
    header += "inline const unsigned char sample_variant_" + name + "[" + std::to_string(bytes.size()) + "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
      header += hex;
    }
    header += "\n};\n\n";
  }
  const std::vector<uint8_t> text(header.begin(), header.end());
  if (!write_bytes(dir + "/sample_variants.h", text)) {
    std::fprintf(stderr, "simulation_variants: cannot write sample_variants.h\n");
    return 1;
  }
  return 0;
}
