// A simulation after a game update: its code and texts lie elsewhere (the stand-in's moved
// build), and a simulation record of the records file says where. With it the engine switch,
// staging and the armour hook work there; a bad record is refused with its file, line and entry,
// and the module then treats the simulation as it treats any build it does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/module.h"
#include "host/refusals.h"
#include "sandbox/simulation/simulation.h"
#include "simulation/engine_switch.h"
#include "simulation/staging.h"
#include "simulation/team_armor.h"
#include "tests/sandbox/sandbox_test.h"
#include "tests/simulation/data/sample_variants.h"
#include "tests/simulation/sandbox_support.h"

extern "C" int quellix_team_armor_on(void*);

namespace quellix {
namespace {

std::string hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

const char* const site_bytes[] = {"41b802000000", "48b8e013080008000000", "7434", "48b8e013080008000000",
                                  "eb36", "c7850850000000500000b0010f1f00", "742e", "660f1f440000"};
const std::size_t site_lengths[] = {6, 10, 2, 10, 2, 15, 2, 6};

// The record of the moved build: each site by the function around it (its own bytes wildcarded,
// so that the signature still matches once patched), two texts by the code that loads them, the
// reload folder by its address, the armour word by the assignment around it.
std::string moved_record(const sim_offsets& at) {
  std::string text = "# the simulation after the update\nsimulation Moved simulation\n";
  for (std::size_t i = 0; i < 8; ++i) {
    text += "switch_site_" + std::to_string(i) + " sig 7 match 40 53 B8 51 A7 E0 1" + std::to_string(i);
    for (std::size_t b = 0; b < site_lengths[i]; ++b) text += " ??";
    text += " 5B C3\n";
  }
  text += "data_root sig 8 rel32 B8 51 A7 E0 20 48 8D 0D ?? ?? ?? ?? 48 8D 15\n";
  text += "reload_folder rva " + hex(at.reload_folder) + "\n";
  text += "variant_name sig 22 rel32 B8 51 A7 E0 20 48 8D 0D ?? ?? ?? ?? 48 8D 15 ?? ?? ?? ?? 4C 8D 05 ?? ?? ?? ?? 33 C0 C3\n";
  text += "armor_call_word sig 8 match 53 48 83 EC 20 0F 1F 00 F8 E8 ?? ?? ?? ?? 8B D8 8B C3\n";
  return text + "end\n";
}

std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "";
  return text.replace(at, from.size(), to);
}

// The text with its line that starts with `start` replaced by `line`.
std::string with_line(std::string text, const std::string& start, const std::string& line) {
  const std::size_t at = text.find("\n" + start);
  if (at == std::string::npos) return "";
  return text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
}

// The moved build, loaded from its own folder in place of CU4's: the module finds it by its name.
const sim_offsets* load_moved() {
  unload_simulation();
  if (!LoadLibraryA(beside_exe("moved\\HaloSimulation_tag_release.dll").c_str())) return nullptr;
  return sim_running_offsets();
}

std::string text_hex(const std::string& text) {
  std::string out;
  char two[3];
  for (unsigned char c : text + '\0') {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

std::uint32_t classic_id() {
  auto id = reinterpret_cast<sim_classic_id_fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(sim_layout::file_name), "sim_classic_id")));
  return id();
}

std::uint32_t assign(const sim_offsets& at, std::uint32_t definition) {
  static unsigned char request[32];
  auto caller = reinterpret_cast<sim_armor_caller_fn>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(sim_layout::file_name)) +
                                                      at.armor_caller);
  return caller(request, definition);
}

// Everything the module changes in the simulation, on the moved build; what it found is printed.
SANDBOX_CHILD(moved_simulation) {
  ensure_started();
  clear_log();
  const sim_offsets* at = load_moved();
  if (!at) return 100;
  // The simulation's own data root: the variant goes there when the record's text is the one read.
  sim_poke(at->data_root, text_hex(beside_exe("OwnData\\")));
  const bool switched = engine_switch(2);
  std::printf("engine %s\n", switched ? "switched" : "refused");
  std::printf("engine refusal %s\n", last_refusal(refusal_kind::engine).c_str());
  std::printf("record refusal %s\n", last_refusal(refusal_kind::build).c_str());
  std::printf("status %s\n", engine_status_line().c_str());
  if (switched) {
    std::string sites;
    for (std::size_t i = 0; i < 8; ++i) sites += sim_hex(at->sites[i], site_lengths[i]) == site_bytes[i] ? "+" : "-";
    std::printf("sites %s\n", sites.c_str());
    char directory[1024];
    const bool formed = variant_directory(GetModuleHandleA(sim_layout::file_name), directory, sizeof directory) ==
                        variant_directory_outcome::formed;
    std::printf("directory %s\n", formed ? directory : "none");
    const int staged = stage_variant(sample_variant_smallest, sizeof sample_variant_smallest);
    std::printf("staged %d name %s\n", staged, sim_hex(at->variant_name, 8).c_str());
    const bool armour = install_team_armor();
    std::printf("armour %s\n", armour ? "installed" : last_refusal(refusal_kind::armor).c_str());
    if (armour) {
      quellix_team_armor_on(nullptr);
      const std::uint32_t forced = assign(*at, 7);
      std::printf("pick %s\n", forced == classic_id() ? "classic" : "own");
    }
  }
  return 0;
}

TEST(SimulationRecords, TheMovedBuildIsServedByItsRecordOrRefusedWithLineAndEntry) {
  const sim_offsets* loaded = load_moved();
  ASSERT_NE(loaded, nullptr);
  const sim_offsets at = *loaded;
  unload_simulation();
  ASSERT_NE(at.sites[0], 0xF6DBu) << "the moved build lies elsewhere";
  const std::string good = moved_record(at);
  struct {
    const char* what;
    std::string text;
    std::string refused;  // the start of the refusal, or empty when the record serves
  } cases[] = {
      {"good", good, ""},
      {"no match", with(good, "E0 13", "E0 1F"), "quellix_builds.txt:6: switch_site_3: the signature matches nothing in the code"},
      {"two matches", with(good, "A7 E0 13", "A7 E0 ??"),
       "quellix_builds.txt:6: switch_site_3: the signature matches more than one place in the code"},
      {"code in data", with_line(good, "switch_site_3 ", "switch_site_3 rva " + hex(at.reload_folder)),
       "quellix_builds.txt:6: switch_site_3: 0x" + hex(at.reload_folder) + " lies in .sdata, which is not executable"},
      {"text in code", with_line(good, "reload_folder ", "reload_folder rva " + hex(at.sites[2])),
       "quellix_builds.txt:12: reload_folder: 0x" + hex(at.sites[2]) + " lies in .scode, which is code"},
      {"not the shipped bytes", with(good, "switch_site_7 sig 7", "switch_site_7 sig 6"),
       "quellix_builds.txt:10: switch_site_7: +" + hex(at.sites[7] - 1) + " holds neither the CU4 bytes nor the patch"},
      {"malformed line", with(good, "data_root sig 8", "data_root sig eight"), "quellix_builds.txt:11: data_root: the offset is not a number"},
  };
  const std::string path = beside_exe("quellix_builds.txt");
  for (auto& c : cases) {
    ASSERT_FALSE(c.text.empty()) << c.what;
    write_file(path, c.text);
    remove_file(beside_exe("map_registry.log"));
    child_result child = run_child("moved_simulation");
    child.output.erase(std::remove(child.output.begin(), child.output.end(), '\r'), child.output.end());
    EXPECT_EQ(child.status, 0) << c.what << ": " << child.output;
    if (c.refused.empty()) {
      EXPECT_NE(child.output.find("engine switched\nengine refusal \nrecord refusal \nstatus engine megalo\nsites ++++++++\n"),
                std::string::npos)
          << child.output;
      EXPECT_NE(child.output.find("directory " + beside_exe("OwnData\\") + "HotReload\\\n"), std::string::npos) << child.output;
      EXPECT_NE(child.output.find("staged 1 name 7175656c6c697800\n"), std::string::npos) << child.output;
      EXPECT_NE(child.output.find("armour installed\npick classic\n"), std::string::npos) << child.output;
      const std::string log = read_text_file(beside_exe("map_registry.log"));
      EXPECT_NE(log.find("megalo: the simulation is served by the record \"Moved simulation\" of quellix_builds.txt:2"), std::string::npos)
          << log;
    } else {
      // As for any simulation the module does not know: CU4's first site, where the moved build has none.
      EXPECT_NE(child.output.find("engine refused\nengine refusal megalo: refused, +f6db holds neither the CU4 bytes nor the patch"),
                std::string::npos)
          << c.what << ": " << child.output;
      EXPECT_NE(child.output.find("record refusal " + c.refused), std::string::npos) << c.what << ": " << child.output;
      const std::string log = read_text_file(beside_exe("map_registry.log"));
      EXPECT_NE(log.find(c.refused), std::string::npos) << c.what << ": the log has the refusal\n" << log;
    }
  }
  // Without the file the moved build is refused as before.
  remove_file(path);
  child_result none = run_child("moved_simulation");
  none.output.erase(std::remove(none.output.begin(), none.output.end(), '\r'), none.output.end());
  EXPECT_NE(none.output.find("engine refused\nengine refusal megalo: refused, +f6db holds neither the CU4 bytes nor the patch "
                             "(map load asks for the Megalo engine)\nrecord refusal \n"),
            std::string::npos)
      << none.output;
  remove_file(beside_exe("map_registry.log"));
}

}  // namespace
}  // namespace quellix
