// Writes the fuzz seed corpus: a few small valid variants made with the builder.
// usage: variant_seeds DIR...   (the same files go into every DIR)

#include <cstdio>
#include <string>
#include <vector>

#include "variant/validate.h"
#include "tests/variant/variant_builder.h"

using namespace quellix::testing;

// Builds four plans (the default, the default with encoding version 0x6b, a scripted plan with two
// texts, one script trait, a timer condition, two actions and a plain trigger, and the rich plan)
// and encodes each with build_variant. A seed that validate_variant rejects ends the run with
// status 1 before any file is written for it, though files for earlier seeds stay written. Each
// seed is then written as NAME under every DIR argument, and a failed open, write or close also
// gives status 1. With no DIR argument the status is 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: variant_seeds DIR...\n");
    return 2;
  }
  variant_plan smallest;
  variant_plan smallest_6b;
  smallest_6b.version = 0x6b;
  variant_plan scripted;
  scripted.strings = texts({"Infection", "Zombie"});
  scripted.script_traits = {{0, 1}};
  scripted.conditions = {put_timer_condition};
  scripted.actions = {[](bit_writer& w) { put_apply_traits_action(w, 0); }, put_empty_action};
  scripted.triggers = {put_plain_trigger};
  const std::vector<std::pair<std::string, variant_plan>> seeds = {
      {"smallest_6a.mglo", smallest},
      {"smallest_6b.mglo", smallest_6b},
      {"scripted.mglo", scripted},
      {"rich.mglo", rich_variant_plan()},
  };
  for (const auto& [name, plan] : seeds) {
    const auto bytes = build_variant(plan).bytes;
    if (validate_variant(bytes.data(), bytes.size()) != 0) {
      std::fprintf(stderr, "variant_seeds: %s is not valid\n", name.c_str());
      return 1;
    }
    for (int i = 1; i < argc; ++i) {
      const std::string path = std::string(argv[i]) + "/" + name;
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
          std::fclose(file) != 0) {
        std::fprintf(stderr, "variant_seeds: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
