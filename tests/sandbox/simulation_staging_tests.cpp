// Variant staging in the stand-in game: what lands in the variant directory and the name field,
// where that directory is, and the refusals. LOCALAPPDATA points at a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/simulation/data/sample_variants.h"
#include "tests/simulation/sandbox_support.h"
#include "host/module.h"
#include "host/refusals.h"
#include "tests/sandbox/sandbox_test.h"
#include "sandbox/simulation/simulation.h"
#include "simulation/staging.h"

extern "C" int quellix_megalo_variant(void*);

namespace quellix {
namespace {

const std::string smallest(reinterpret_cast<const char*>(sample_variant_smallest), sizeof sample_variant_smallest);
const std::string scripted(reinterpret_cast<const char*>(sample_variant_scripted), sizeof sample_variant_scripted);

std::string temp_root() {
  char path[MAX_PATH];
  GetTempPathA(sizeof path, path);
  return std::string(path) + "quellix-staging-" + std::to_string(GetCurrentProcessId());
}

void remove_tree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = dir + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(dir.c_str());
}

int stage(const std::string& bytes) {
  return stage_variant(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Sets the simulation's data root and reload folder fields (256 bytes each, zero-filled).
void set_texts(const std::string& data_root, const std::string& reload_folder) {
  auto field_hex = [](const std::string& text) {
    std::string hex;
    char two[3];
    for (std::size_t i = 0; i < 256; ++i) {
      std::snprintf(two, sizeof two, "%02x", i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
      hex += two;
    }
    return hex;
  };
  sim_poke(sim_layout::data_root, field_hex(data_root));
  sim_poke(sim_layout::reload_folder, field_hex(reload_folder));
}

std::string name_field() { return sim_hex(sim_layout::variant_name, 8); }
const std::string quellix_name = "7175656c6c697800";  // "quellix" and its zero byte
const std::string refused_line = "megalo: the variant failed validation; refusing to stage it (the default variant runs)";
const std::string stays_line = "megalo: the variant staged earlier stays staged; the next round reset loads it";

struct Staging : testing::Test {
  std::string root = temp_root();
  std::string app = root + "\\app";
  std::string staged = app + "\\Meteorite\\Saved\\BlamData\\HotReload\\quellix.mglo";

  void SetUp() override {
    ensure_started();
    remove_tree(root);
    CreateDirectoryA(root.c_str(), nullptr);
    SetEnvironmentVariableA("LOCALAPPDATA", app.c_str());
    ASSERT_NE(load_fresh_simulation(), nullptr);
    remove_file(beside_exe("variant.mglo"));
    clear_log();
  }
  void TearDown() override {
    unload_simulation();
    remove_file(beside_exe("variant.mglo"));
    SetEnvironmentVariableA("LOCALAPPDATA", nullptr);
    remove_tree(root);
  }
  std::string installed_line(const std::string& path) const {
    return "megalo: " + path + " installed; the next round reset loads it";
  }
};

TEST_F(Staging, AValidVariantIsWrittenExactlyAndNamed) {
  EXPECT_EQ(name_field(), "0000000000000000");
  ASSERT_EQ(stage(smallest), 1);
  EXPECT_EQ(read_file(staged), smallest);
  EXPECT_EQ(name_field(), quellix_name);
  EXPECT_EQ(sim_protection(sim_layout::variant_name), static_cast<DWORD>(PAGE_READONLY));  // restored
  EXPECT_EQ(log_lines(), std::vector<std::string>{installed_line(staged)});

  // A later staging replaces the file (a shorter one leaves no tail) and names it again.
  ASSERT_EQ(stage(scripted), 1);
  ASSERT_EQ(stage(smallest), 1);
  EXPECT_EQ(read_file(staged), smallest);
  EXPECT_EQ(name_field(), quellix_name);
}

TEST_F(Staging, AnInvalidVariantIsRefusedWithNothingWritten) {
  ASSERT_EQ(stage(scripted), 1);
  sim_poke(sim_layout::variant_name, "6f74686572000000");  // "other"
  clear_log();
  // Each refusal is followed by its reason, as quellix-variant check prints it after "invalid: ".
  const struct {
    std::string bytes;
    const char* reason;
  } invalid[] = {
      {smallest + std::string(1, '\0'), "11 bit(s) left after the variant"},
      {std::string(), "out of data at bit 0, 32 bit(s) wanted"},
      {smallest.substr(0, 100), "out of data at bit 800, 4 bit(s) wanted"},
      {std::string(20481, '\0'), "20481 bytes; the simulation reads at most 0x5000"},
  };
  for (const auto& c : invalid) {
    clear_log();
    EXPECT_EQ(stage(c.bytes), 0) << c.bytes.size();
    EXPECT_EQ(read_file(staged), scripted);
    EXPECT_EQ(name_field(), "6f74686572000000");
    // The simulation names another variant now: nothing staged here stays staged.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{refused_line, std::string("megalo: ") + c.reason}));
  }
  clear_log();
  EXPECT_EQ(stage_variant(nullptr, 10), 0);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{refused_line, "megalo: no variant bytes"}));
}

TEST_F(Staging, WithoutTheSimulationNothingHappensAndTheLogSaysWhy) {
  unload_simulation();
  EXPECT_EQ(stage(smallest), 0);
  EXPECT_EQ(stage(std::string()), 0);
  EXPECT_FALSE(file_exists(staged));
  EXPECT_EQ(log_lines(), std::vector<std::string>(2, "megalo: the simulation is not loaded; the variant is not staged"));
}

TEST_F(Staging, TheDirectoryComesFromTheSimulationTextsOrTheProfile) {
  const std::string derived = app + "\\Meteorite\\Saved\\BlamData\\";
  const struct {
    std::string data_root;
    std::string reload_folder;
    std::string directory;
  } cases[] = {
      {root + "\\blam", "", root + "\\blam\\HotReload\\"},
      {root + "\\blam\\", "", root + "\\blam\\HotReload\\"},  // no second backslash
      {root + "\\blam", "Variants", root + "\\blam\\Variants\\"},
      {"", "Variants", derived + "Variants\\"},
      {root + "\\bl\tam", "", derived + "HotReload\\"},  // a control character: the text is empty
      {root + "\\caf\xe9", "x", derived + "x\\"},
      {std::string(256, 'x'), "", derived + "HotReload\\"},  // no terminator within 256 bytes
  };
  for (const auto& c : cases) {
    set_texts(c.data_root, c.reload_folder);
    char directory[MAX_PATH];
    ASSERT_EQ(variant_directory(GetModuleHandleA(sim_layout::file_name), directory, sizeof directory),
              variant_directory_outcome::formed)
        << c.data_root;
    EXPECT_EQ(std::string(directory), c.directory);
    EXPECT_NE(GetFileAttributesA(directory) & FILE_ATTRIBUTE_DIRECTORY, 0u) << directory;  // created along the way
    clear_log();
    ASSERT_EQ(stage(smallest), 1);
    EXPECT_EQ(read_file(c.directory + "quellix.mglo"), smallest);
    EXPECT_EQ(log_lines(), std::vector<std::string>{installed_line(c.directory + "quellix.mglo")});
  }
}

TEST_F(Staging, NoDirectoryWithoutTheProfile) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SetEnvironmentVariableA("LOCALAPPDATA", value);
    clear_log();
    EXPECT_EQ(stage(smallest), 0);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"megalo: no variant directory (LOCALAPPDATA unset); the default variant runs"});
    EXPECT_EQ(name_field(), "0000000000000000");
  }
  // Longer than the 259 characters a path can hold, or too long once the folders are added.
  for (const std::string& value : {"C:\\" + std::string(300, 'l'), "C:\\" + std::string(230, 'l')}) {
    SetEnvironmentVariableA("LOCALAPPDATA", value.c_str());
    clear_log();
    EXPECT_EQ(stage(smallest), 0);
    EXPECT_EQ(log_lines(), std::vector<std::string>{
                               "megalo: the variant directory would be longer than 259 characters; the default variant runs"});
  }
  // The simulation's own data root needs no profile.
  set_texts(root + "\\own", "");
  EXPECT_EQ(stage(smallest), 1);
  EXPECT_EQ(read_file(root + "\\own\\HotReload\\quellix.mglo"), smallest);
}

TEST_F(Staging, AFileThatCannotBeWrittenLeavesTheNameAlone) {
  // A folder where the file should go.
  set_texts(root + "\\blocked", "");
  CreateDirectoryA((root + "\\blocked").c_str(), nullptr);
  CreateDirectoryA((root + "\\blocked\\HotReload").c_str(), nullptr);
  CreateDirectoryA((root + "\\blocked\\HotReload\\quellix.mglo").c_str(), nullptr);
  EXPECT_EQ(stage(smallest), 0);
  // With the system's reason, which the mod learns from the status reply.
  const std::string line = "megalo: could not write " + root +
                           "\\blocked\\HotReload\\quellix.mglo (Access denied. (error 5)); the default variant runs";
  EXPECT_EQ(log_lines(), std::vector<std::string>{line});
  EXPECT_EQ(last_refusal(refusal_kind::variant), line);
  EXPECT_EQ(name_field(), "0000000000000000");
}

TEST_F(Staging, ANameFieldThatCannotBeMadeWritableIsSaidAfterTheFile) {
  protect_watch watch;
  watch.fail_at(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(sim_layout::file_name)) + sim_layout::variant_name);
  EXPECT_EQ(stage(smallest), 0);
  EXPECT_EQ(read_file(staged), smallest);
  EXPECT_EQ(name_field(), "0000000000000000");
  const std::string line = "megalo: " + staged + " written, but the simulation's variant name could not be set; it is not staged";
  EXPECT_EQ(log_text(), line + "\n");
  EXPECT_EQ(last_refusal(refusal_kind::variant), line);
}

TEST_F(Staging, VariantFileBesideTheModule) {
  const struct {
    std::string bytes;
    bool staged;
    std::string line;
  } cases[] = {
      {scripted, true, ""},
      {std::string(), false, refused_line + "\nmegalo: out of data at bit 0, 32 bit(s) wanted"},
      // The buffer holds 32768 bytes: such a file reaches the validator, which refuses its size.
      {std::string(32768, '\0'), false, refused_line + "\nmegalo: 32768 bytes; the simulation reads at most 0x5000"},
      {std::string(32769, '\0'), false, "megalo: " + beside_exe("variant.mglo") + " is too large; refusing to stage it (the default variant runs)"},
  };
  for (const auto& c : cases) {
    remove_tree(app);
    write_file(beside_exe("variant.mglo"), c.bytes);
    clear_log();
    EXPECT_EQ(quellix_megalo_variant(nullptr), 0);
    if (c.staged) {
      EXPECT_EQ(read_file(staged), c.bytes);
      EXPECT_EQ(log_lines(), std::vector<std::string>{installed_line(staged)});
    } else {
      EXPECT_FALSE(file_exists(staged)) << c.bytes.size();
      EXPECT_EQ(log_text(), c.line + "\n") << c.bytes.size();
    }
  }
  // No file: nothing staged, and the log says so. Too large without the simulation: still reported.
  remove_file(beside_exe("variant.mglo"));
  clear_log();
  quellix_megalo_variant(nullptr);
  EXPECT_EQ(log_text(), "megalo: cannot read " + beside_exe("variant.mglo") + "; nothing is staged\n");
  clear_log();
  unload_simulation();
  write_file(beside_exe("variant.mglo"), std::string(32769, 'x'));
  quellix_megalo_variant(nullptr);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"megalo: " + beside_exe("variant.mglo") +
                                                  " is too large; refusing to stage it (the default variant runs)"});
}

// After a variant was staged, a refusal leaves its file and name as they were, and says that
// one stays exactly when it does: the staged file is where the simulation looks now and still
// holds what was staged. Where the module cannot tell where the simulation looks, it claims
// nothing.
TEST_F(Staging, ARefusalAfterAStagingSaysTheEarlierVariantStaysOnlyWhenItDoes) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::function<int()> act;
    std::string line;
    bool stays;
  } cases[] = {
      {"invalid", [] {}, [] { return stage(smallest.substr(0, 100)); },
       refused_line + "\nmegalo: out of data at bit 800, 4 bit(s) wanted", true},
      {"no profile", [] { SetEnvironmentVariableA("LOCALAPPDATA", nullptr); }, [] { return stage(smallest); },
       "megalo: no variant directory (LOCALAPPDATA unset); the default variant runs", false},
      {"directory too long",
       [] { SetEnvironmentVariableA("LOCALAPPDATA", ("C:\\" + std::string(300, 'l')).c_str()); },
       [] { return stage(smallest); },
       "megalo: the variant directory would be longer than 259 characters; the default variant runs", false},
      // The new file cannot be written beside the staged one: the staged one is not touched.
      {"not written", [this] { CreateDirectoryA((staged + ".new").c_str(), nullptr); }, [] { return stage(smallest); },
       "megalo: could not write " + staged + " (Access denied. (error 5)); the default variant runs", true},
      {"too large", [] { write_file(beside_exe("variant.mglo"), std::string(32769, 'x')); },
       [] { return quellix_megalo_variant(nullptr); },
       "megalo: " + beside_exe("variant.mglo") + " is too large; refusing to stage it (the default variant runs)",
       true},
      // The simulation looks elsewhere now: nothing is staged there.
      {"directory changed", [this] { SetEnvironmentVariableA("LOCALAPPDATA", (app + "\\elsewhere").c_str()); },
       [] { return stage(smallest.substr(0, 100)); }, refused_line + "\nmegalo: out of data at bit 800, 4 bit(s) wanted",
       false},
      // Someone else wrote the file since.
      {"file rewritten", [this] { write_file(staged, smallest); }, [] { return stage(smallest.substr(0, 100)); },
       refused_line + "\nmegalo: out of data at bit 800, 4 bit(s) wanted", false},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableA("LOCALAPPDATA", app.c_str());
    ASSERT_EQ(stage(scripted), 1) << c.what;
    c.arrange();
    clear_log();
    EXPECT_EQ(c.act(), 0) << c.what;
    EXPECT_EQ(log_text(), c.line + "\n" + (c.stays ? stays_line + "\n" : "")) << c.what;
    if (std::string(c.what) == "file rewritten") {
      write_file(staged, scripted);
      continue;
    }
    EXPECT_EQ(read_file(staged), scripted) << c.what;
    EXPECT_EQ(name_field(), quellix_name) << c.what;
    RemoveDirectoryA((staged + ".new").c_str());
    remove_file(beside_exe("variant.mglo"));
  }
}

// The game's -saveddirsuffix= option is read from the process command line.
SANDBOX_CHILD(stage_with_command_line) {
  if (!load_fresh_simulation()) return 3;
  int staged = stage_variant(sample_variant_smallest, sizeof sample_variant_smallest);
  unload_simulation();
  return staged == 1 ? 0 : 1;
}

TEST_F(Staging, TheSavedDirSuffixComesFromTheCommandLine) {
  const struct {
    const char* extra;
    const char* saved;
  } cases[] = {
      {"-saveddirsuffix=B", "Saved_B"},
      {"-log -saveddirsuffix=Beta -windowed", "Saved_Beta"},
      {"\"-saveddirsuffix=\" -x", "Saved"},
      {"-other", "Saved"},
  };
  for (const auto& c : cases) {
    remove_tree(app);
    child_result result = run_child("stage_with_command_line", "steam", c.extra);
    EXPECT_EQ(result.status, 0) << c.extra << "\n" << result.output;
    EXPECT_EQ(read_file(app + "\\Meteorite\\" + c.saved + "\\BlamData\\HotReload\\quellix.mglo"), smallest) << c.extra;
  }
}

}  // namespace
}  // namespace quellix
