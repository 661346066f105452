// Runs the built quellix-variant as a modder would and checks its lines and exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "variant/validate.h"
#include "variant_builder.h"

namespace megalo::testing {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quellix-variant-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::string write(const std::string& name, const VariantSpec& plan) { return write(name, build_variant(plan).bytes); }

  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ToolRun run(const std::string& args) {
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    const std::string command =
        std::string(QUELLIX_VARIANT_TOOL) + " " + args + " >" + out.string() + " 2>" + err.string();
    ToolRun result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
  }

  fs::path dir_;
};

VariantSpec refused_spec() {
  VariantSpec plan;
  plan.script_traits_count = 17;
  return plan;
}

TEST_F(Tool, CheckReportsEachFile) {
  const std::string valid = write("valid.mglo", VariantSpec{});
  const std::string refused = write("refused.mglo", refused_spec());
  const std::string truncated = write("truncated.mglo", std::vector<uint8_t>{0, 0, 0, 0x6a, 1});
  const std::string empty = write("empty.mglo", std::vector<uint8_t>{});
  const std::string oversized = write("oversized.mglo", std::vector<uint8_t>(20481, 0));
  const std::string missing = (dir_ / "missing.mglo").string();

  struct Case {
    std::vector<std::string> files;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {{valid}, valid + ": valid\n", 0},
      {{refused}, refused + ": invalid: 17 script traits; the simulation holds at most 16\n", 1},
      {{truncated}, truncated + ": invalid: out of data at bit 32, 32 bit(s) wanted\n", 1},
      {{empty}, empty + ": invalid: out of data at bit 0, 32 bit(s) wanted\n", 1},
      {{oversized}, oversized + ": invalid: 20481 bytes; the simulation reads at most 0x5000\n", 1},
      {{valid, refused, valid}, valid + ": valid\n" + refused + ": invalid: 17 script traits; the simulation holds at most 16\n" + valid + ": valid\n", 1},
      {{refused, missing, valid}, "", 2},
      {{dir_.string()}, "", 2},
  };
  for (const Case& c : cases) {
    std::string args = "check";
    for (const auto& f : c.files) args += " " + f;
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, c.status) << args;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << args;
    }
  }
  const ToolRun unreadable = run("check " + refused + " " + missing + " " + valid);
  EXPECT_EQ(unreadable.out, refused + ": invalid: 17 script traits; the simulation holds at most 16\n" + missing +
                                ": error: No such file or directory\n" + valid + ": valid\n");
}

TEST_F(Tool, UsageAndHelp) {
  const ToolRun none = run("");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: quellix-variant check FILE..."), std::string::npos);
  const ToolRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("quellix-variant dump FILE"), std::string::npos);
  EXPECT_EQ(run("check").status, 2);
  EXPECT_EQ(run("frobnicate x").status, 2);
  const std::string valid = write("valid.mglo", VariantSpec{});
  EXPECT_EQ(run("dump " + valid + " " + valid).status, 2);
}

TEST_F(Tool, DumpPrintsTheDecodedVariantAsJson) {
  const std::string path = write("rich.mglo", rich_variant_spec());
  const ToolRun r = run("dump " + path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* piece : {"\"encoding_version\": \"0x6b\"", "\"actions\": 24", "\"conditions\": 4",
                            "\"Juggernaut\"", "\"caf\xC3\xA9\"", "\"script_traits_index\": 0", "\"flag_indices\": [",
                            "\"object_filters\": [", "\"global_players\": 3", "\"label\": 12",
                            "\"optional_value\": 300"}) {
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

TEST_F(Tool, DumpOfAnInvalidVariantReportsLikeCheck) {
  const std::string path = write("refused.mglo", refused_spec());
  const ToolRun r = run("dump " + path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, path + ": invalid: 17 script traits; the simulation holds at most 16\n");
  const ToolRun missing = run("dump " + (dir_ / "nothing.mglo").string());
  EXPECT_EQ(missing.status, 2);
}

// The tool and the module's entry give the same answer.
TEST_F(Tool, CheckAgreesWithValidateVariant) {
  VariantSpec filters;
  filters.filters.assign(17, {});
  VariantSpec traits;
  traits.script_traits = {{0, 0}};
  VariantSpec trailing;
  trailing.extra_bits = 16;
  const std::vector<VariantSpec> plans = {VariantSpec{}, rich_variant_spec(), refused_spec(), filters, traits, trailing};
  for (size_t i = 0; i < plans.size(); ++i) {
    const auto bytes = build_variant(plans[i]).bytes;
    const std::string path = write("v" + std::to_string(i) + ".mglo", bytes);
    const ToolRun r = run("check " + path);
    const bool valid = validate_variant(bytes.data(), bytes.size()) == 0;
    EXPECT_EQ(r.out == path + ": valid\n", valid) << r.out;
    EXPECT_EQ(r.status, valid ? 0 : 1) << r.out;
  }
}

}  // namespace
}  // namespace megalo::testing
