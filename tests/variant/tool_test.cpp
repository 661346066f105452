// Runs the built quellix-variant as a modder would and checks its lines and exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "variant/validate.h"
#include "variant/variant_json.h"
#include "tests/variant/variant_builder.h"

namespace quellix::testing {
namespace {

namespace fs = std::filesystem;

// Exit code and captured streams of one tool run. status stays -1 when the process did not exit
// normally.
struct tool_run {
  int status = -1;
  std::string out;
  std::string err;
};

// Gives each test a fresh temporary folder for its inputs, its outputs and the captured streams,
// and removes the folder with everything in it after the test.
class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/quellix-variant-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates or truncates the named file in the test folder and returns its path, ready to put on
  // the command line.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Encodes the plan with the builder, then writes its bytes.
  std::string write(const std::string& name, const variant_plan& plan) { return write(name, build_variant(plan).bytes); }

  // Reads the whole file into a string with its bytes unchanged, so binary outputs can be compared
  // exactly.
  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  tool_run run(const std::string& args) {
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    const std::string command =
        std::string(QUELLIX_VARIANT_TOOL) + " " + args + " >" + out.string() + " 2>" + err.string();
    tool_run result;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status. Only a normal exit yields a code, and a signal or other
    // abnormal end is recorded as -1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
  }

  fs::path dir_;
};

// A plan refused for one field: 17 script traits, where the expected message allows at most 16.
variant_plan refused_plan() {
  variant_plan plan;
  plan.script_traits_count = 17;
  return plan;
}

TEST_F(Tool, CheckReportsEachFile) {
  const std::string valid = write("valid.mglo", variant_plan{});
  const std::string refused = write("refused.mglo", refused_plan());
  // The first 32 bits hold 106, the encoding version that explain shows first. Only 8 bits remain,
  // so the next 32-bit read fails at bit 32.
  const std::string truncated = write("truncated.mglo", std::vector<uint8_t>{0, 0, 0, 0x6a, 1});
  const std::string empty = write("empty.mglo", std::vector<uint8_t>{});
  // 20481 bytes, one over 0x5000 (20480), so it is refused by its size.
  const std::string oversized = write("oversized.mglo", std::vector<uint8_t>(20481, 0));
  const std::string missing = (dir_ / "missing.mglo").string();

  struct check_case {
    std::vector<std::string> files;
    std::string out;
    int status;
  };
  // Mixed valid and invalid files exit 1, and any missing file or folder makes the run exit 2.
  // Output is compared only where the expected text is non-empty.
  const check_case cases[] = {
      {{valid}, valid + ": valid\n", 0},
      {{refused}, refused + ": invalid: 17 script traits; the simulation holds at most 16\n", 1},
      {{truncated}, truncated + ": invalid: out of data at bit 32, 32 bit(s) wanted\n", 1},
      {{empty}, empty + ": invalid: out of data at bit 0, 32 bit(s) wanted\n", 1},
      {{oversized}, oversized + ": invalid: 20481 bytes; the simulation reads at most 0x5000\n", 1},
      {{valid, refused, valid}, valid + ": valid\n" + refused + ": invalid: 17 script traits; the simulation holds at most 16\n" + valid + ": valid\n", 1},
      {{refused, missing, valid}, "", 2},
      {{dir_.string()}, "", 2},
  };
  for (const check_case& c : cases) {
    std::string args = "check";
    for (const auto& f : c.files) args += " " + f;
    const tool_run r = run(args);
    EXPECT_EQ(r.status, c.status) << args;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << args;
    }
  }
  // Standard input, as build reads it, and as large as a file.
  EXPECT_EQ(run("check - <" + refused).out, "-: invalid: 17 script traits; the simulation holds at most 16\n");
  EXPECT_EQ(run("check - <" + valid).status, 0);
  EXPECT_EQ(run("check - <" + oversized).out, "-: invalid: 20481 bytes; the simulation reads at most 0x5000\n");
  // The missing file is reported in order on stdout as an error line, and the file after it is
  // still checked.
  const tool_run unreadable = run("check " + refused + " " + missing + " " + valid);
  EXPECT_EQ(unreadable.out, refused + ": invalid: 17 script traits; the simulation holds at most 16\n" + missing +
                                ": error: No such file or directory\n" + valid + ": valid\n");
}

TEST_F(Tool, CommandLineMistakesSayWhatIsWrong) {
  const std::string valid = write("valid.mglo", variant_plan{});
  struct mistake_case {
    std::string args;
    std::string first_line;  // of stderr
  };
  // Every mistake exits 2, names the problem on the first line of stderr, prints usage after it
  // and leaves stdout empty.
  const mistake_case cases[] = {
      {"", "quellix-variant: no command given"},
      {"check", "quellix-variant: no FILE given"},
      {"explain", "quellix-variant: no FILE given"},
      {"dump", "quellix-variant: no FILE given"},
      {"frobnicate " + valid, "quellix-variant: unknown command frobnicate"},
      {"dump " + valid + " " + valid, "quellix-variant: dump takes one FILE"},
      {"dump --force", "quellix-variant: dump --force takes one FILE"},
      {"explain " + valid + " " + valid, "quellix-variant: explain takes one FILE"},
  };
  for (const mistake_case& c : cases) {
    const tool_run r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << c.args;
    EXPECT_NE(r.err.find("usage: quellix-variant check FILE..."), std::string::npos) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // Unlike a mistake, --help exits 0 and prints its usage on stdout.
  const tool_run help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("quellix-variant explain FILE"), std::string::npos);
}

TEST_F(Tool, AFolderOrAHugeFileIsToldApart) {
  const std::string folder = dir_.string();
  // check reports the folder on stdout among its per-file results, while explain and dump report
  // it on stderr.
  EXPECT_EQ(run("check " + folder).out, folder + ": error: is a folder, not a variant file\n");
  EXPECT_EQ(run("explain " + folder).err, folder + ": error: is a folder, not a variant file\n");
  EXPECT_EQ(run("dump " + folder).err, folder + ": error: is a folder, not a variant file\n");

  // 300 MB without the disk space: a sparse file. Its true length is reported, from its size.
  const std::string huge = (dir_ / "huge.mglo").string();
  // 300u << 20 is 314572800 bytes. The four written bytes stay at the front, and the rest of the
  // file is a sparse hole.
  std::filesystem::resize_file(write("huge.mglo", std::vector<uint8_t>{0, 0, 0, 0x6a}), 300u << 20);
  const tool_run r = run("check " + huge);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, huge + ": invalid: 314572800 bytes; the simulation reads at most 0x5000\n");
  const tool_run explained = run("explain " + huge);
  EXPECT_EQ(explained.status, 1);
  // The refused range runs from 0x5000 * 8 = 163840 to 314572800 * 8 - 1 = 2516582399.
  EXPECT_EQ(explained.out,
            "invalid: 314572800 bytes; the simulation reads at most 0x5000\n"
            "refused: bits 163840..2516582399 beyond the bytes the simulation reads\n");
}

TEST_F(Tool, ExplainPrintsTheFieldMapAndTheRefusal) {
  const std::string valid = write("valid.mglo", variant_plan{});
  const tool_run fine = run("explain " + valid);
  EXPECT_EQ(fine.status, 0) << fine.err;
  // The expected text is the 45-character encoding version line with its newline, then the first
  // letter of the next line, showing that the field map continues.
  EXPECT_EQ(fine.out.substr(0, 46), "bit 0 width 32 header.encoding_version = 106\nb");
  EXPECT_EQ(fine.out.substr(fine.out.size() - 6), "valid\n");

  const std::string refused = write("refused.mglo", refused_plan());
  const built_variant built = build_variant(refused_plan());
  // marks records the bit where the builder put the script traits count, so the expected positions
  // follow the plan instead of fixed numbers.
  const uint64_t at = built.marks.at("script_traits");
  const tool_run r = run("explain " + refused);
  EXPECT_EQ(r.status, 1);
  // A 5-bit field starting at bit at spans at..at+4 inclusive in the refusal line.
  const std::string tail = "bit " + std::to_string(at) + " width 5 script.script_traits_count = 17\n" +
                           "invalid: 17 script traits; the simulation holds at most 16\n" +
                           "refused: script.script_traits_count (bits " + std::to_string(at) + ".." +
                           std::to_string(at + 4) + ") value 17, allowed 0..16\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

  // A missing file exits 2, not 1 as a refusal does.
  EXPECT_EQ(run("explain " + (dir_ / "missing.mglo").string()).status, 2);
}

TEST_F(Tool, DumpPrintsEveryFieldAsJson) {
  const std::string path = write("rich.mglo", rich_variant_plan());
  const tool_run r = run("dump " + path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each piece may appear anywhere in the output, so the JSON layout around it is left open.
  for (const char* piece : {"\"encoding_version\": 107", "\"actions_count\": 24", "\"conditions_count\": 4",
                            "\"Juggernaut\"", "\"caf\xC3\xA9\"", "\"texts\": [", "\"flag_words\": [2147483649, 0",
                            "\"object_filters_count\": 3", "\"global_players_count\": 3", "\"optional_value\": 300"}) {
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

TEST_F(Tool, BuildWritesTheDumpBackBitForBit) {
  // Round trip: building the rich variant's dump must give back the original bytes exactly,
  // compared as strings.
  const auto bytes = build_variant(rich_variant_plan()).bytes;
  const std::string original = write("rich.mglo", bytes);
  const tool_run dumped = run("dump " + original);
  ASSERT_EQ(dumped.status, 0);
  const std::string json = write("rich.json", std::vector<uint8_t>(dumped.out.begin(), dumped.out.end()));
  const std::string out = (dir_ / "out.mglo").string();
  const tool_run r = run("build " + json + " " + out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(slurp(out) == std::string(bytes.begin(), bytes.end()));
  // Standard input and output.
  const tool_run piped = run("build - - <" + json);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == std::string(bytes.begin(), bytes.end()));
}

TEST_F(Tool, BuildRefusesAndWritesNothingUnlessForced) {
  const std::string json = (dir_ / "v.json").string();
  const std::string out = (dir_ / "out.mglo").string();
  const auto save = [&](const std::string& text) { write("v.json", std::vector<uint8_t>(text.begin(), text.end())); };
  const std::string valid = write("valid.mglo", variant_plan{});
  const std::string dumped = run("dump " + valid).out;

  // The validator refuses the finished variant: its reason, and no file unless --force.
  std::string refused = dumped;
  // A plain text edit of the dump. It only works while the dump prints the widgets count and list
  // in exactly this layout, which the ASSERT checks before the replacement.
  const std::string widgets = "\"widgets_count\": 0,\n    \"widgets\": [],";
  ASSERT_NE(refused.find(widgets), std::string::npos);
  refused.replace(refused.find(widgets), widgets.size(), "\"widgets_count\": 5, \"widgets\": [1, 2, 3, 4, 5],");
  save(refused);
  tool_run r = run("build " + json + " " + out);
  EXPECT_EQ(r.status, 1);
  // The encoder itself refuses the count of 5, so the output file is never created.
  EXPECT_EQ(r.err, json + ": cannot be encoded: script.widgets_count: 5 HUD widgets; the simulation holds at most 4 "
                          "(the validator refuses this value, and what follows it depends on it)\n");
  EXPECT_FALSE(fs::exists(out));

  // Refused only by the checks on the finished variant: --force writes it all the same.
  variant_plan named;
  named.strings = texts({"a"});
  named.script_traits = {{0, 0}};
  const auto named_bytes = build_variant(named).bytes;
  json_value document = dump_tree(map_fields(named_bytes.data(), named_bytes.size()));
  // The edit is made on the parsed tree: the only trait's name index becomes 5 while the table has
  // one string. This encodes, but the finished variant fails validation.
  document.member("script")->member("script_traits")->items[0].member("name_index")->number = 5;
  save(write_json(document));
  r = run("build " + json + " " + out);
  EXPECT_EQ(r.status, 1);
  const std::string said =
      json + ": invalid: script.script_traits[0].name_index: script traits name string 5 of 1 (value 5, allowed 0..0)\n";
  EXPECT_EQ(r.err, said);
  EXPECT_FALSE(fs::exists(out));
  // With --force the same message is printed and the status stays 1, but the file is written, and
  // check then refuses it for the same reason.
  r = run("build --force " + json + " " + out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, said);
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(run("check " + out).out, out + ": invalid: script traits name string 5 of 1\n");

  // JSON that cannot be encoded: the path and the reason, nothing written even with --force.
  fs::remove(out);
  // A document missing a required header field cannot be encoded at all, so even --force writes
  // nothing.
  save("{\"header\": {\"encoding_version\": 106}}");
  r = run("build --force " + json + " " + out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, json + ": cannot be encoded: header.field_32: missing\n");
  EXPECT_FALSE(fs::exists(out));

  // An unreadable JSON file exits 2. A missing OUT argument is a usage error whose first line says
  // what build takes.
  EXPECT_EQ(run("build " + (dir_ / "none.json").string() + " " + out).status, 2);
  EXPECT_EQ(run("build " + json).err.substr(0, 60), "quellix-variant: build takes FILE.json and OUT.mglo\n\nusage: ");
}

TEST_F(Tool, DumpOfAnInvalidVariantReportsLikeCheck) {
  const std::string path = write("refused.mglo", refused_plan());
  // Without --force, dump prints nothing on stdout and exits 1. Its stderr gives the refusal and
  // then points to dump --force.
  const tool_run r = run("dump " + path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, path + ": invalid: 17 script traits; the simulation holds at most 16\n" + path +
                       ": dump --force writes it as far as it decodes, with the refusal, for repair\n");
  const tool_run missing = run("dump " + (dir_ / "nothing.mglo").string());
  EXPECT_EQ(missing.status, 2);
}

// Writes value into width bits starting at position, most significant bit first, with bit 0 as the
// top bit of byte 0, and leaves other bits untouched. For example, position 10, width 3 and value
// 5 set bits 10 and 12 (masks 0x20 and 0x08 of byte 1) and clear bit 11 (mask 0x10).
void set_bits(std::vector<uint8_t>& bytes, uint64_t position, uint32_t width, uint64_t value) {
  for (uint32_t i = 0; i < width; ++i) {
    const uint64_t bit = position + i;
    const auto mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((value >> (width - 1 - i)) & 1) bytes[bit / 8] |= mask;
    else bytes[bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

// Finds a field by its full path. A missing path throws, which ends the test with the path in the
// message.
const mapped_field& field_at(const field_map& map, const std::string& path) {
  for (const auto& field : map.fields) {
    if (field.path == path) return field;
  }
  throw std::runtime_error("no field " + path);
}

// A refused variant dumped with --force, one field fixed in the JSON, built: the variant as it was
// before it broke. Unedited, the dump builds (--force) into the refused bytes again.
TEST_F(Tool, DumpForceLetsARefusedVariantBeRepaired) {
  const auto original = build_variant(rich_variant_plan()).bytes;
  const field_map map = map_fields(original.data(), original.size());
  json_value original_json = dump_tree(map);

  struct repair_case {
    const char* name;
    std::vector<uint8_t> broken;
    std::string field;                      // the refusal names it
    std::function<void(json_value&)> repair;  // the edit a modder makes
    // When false, only the status of the unedited rebuild is checked, not its bytes.
    bool rebuilds_as_dumped;
  };
  // Written by build --force: a script traits name index beyond the string table.
  std::vector<uint8_t> forced;
  {
    json_value document = original_json;
    document.member("script")->member("script_traits")->items[0].member("name_index")->number = 9;
    auto encoded = encode_variant(document);
    // The encoder must return both bytes and a refusal, which is what build --force writes.
    ASSERT_TRUE(encoded && encoded->refusal);
    forced = encoded->bytes;
  }
  // One action's type flipped to a type no action has.
  std::vector<uint8_t> flipped = original;
  const mapped_field& type = field_at(map, "script.actions[2].type");
  // The position and width come from the original's map, so only that field's bits change.
  set_bits(flipped, type.position, type.width, 13);
  // Cut short inside the trailer.
  const std::vector<uint8_t> cut(original.begin(), original.end() - 2);

  const repair_case cases[] = {
      {"written by build --force", forced, "script.script_traits[0].name_index",
       [&](json_value& d) {
         d.member("script")->member("script_traits")->items[0].member("name_index")->number =
             original_json.member("script")->member("script_traits")->items[0].member("name_index")->number;
       },
       true},
      {"a flipped action type", flipped, "script.actions[2].type",
       [&](json_value& d) { d.member("script")->member("actions")->items[2].member("type")->number = type.value; },
       true},
      {"cut short", cut, "trailer.values_8[",
       [&](json_value& d) { *d.member("trailer") = *original_json.member("trailer"); },
       false},
  };
  // For each broken file: plain dump prints nothing, and dump --force exits 1 with JSON holding a
  // refusal. The unedited JSON is rebuilt with --force, and the repaired JSON is rebuilt without
  // it.
  for (const repair_case& c : cases) {
    const std::string broken = write("broken.mglo", c.broken);
    EXPECT_EQ(run("dump " + broken).out, "") << c.name;
    const tool_run dumped = run("dump --force " + broken);
    EXPECT_EQ(dumped.status, 1) << c.name;
    auto document = parse_json(dumped.out);
    ASSERT_TRUE(document) << c.name << ": " << dumped.out.substr(0, 300);
    const json_value* refusal = document->member("refusal");
    ASSERT_TRUE(refusal && refusal->member("field") && refusal->member("reason")) << c.name;
    // Only a prefix of the field is compared, so the cut case matches whichever trailer.values_8
    // element decoding stopped at.
    EXPECT_EQ(refusal->member("field")->text.substr(0, c.field.size()), c.field) << c.name;
    // The printed reason must be exactly the text of the library's own error for the same bytes.
    EXPECT_EQ(refusal->member("reason")->text, describe(read_valid_variant(c.broken.data(), c.broken.size()).error()))
        << c.name;

    const std::string as_dumped = write("as_dumped.json", std::vector<uint8_t>(dumped.out.begin(), dumped.out.end()));
    const std::string again = (dir_ / "again.mglo").string();
    // Removed first, so a file left by an earlier case cannot pass for this case's output.
    fs::remove(again);
    const tool_run unedited = run("build --force " + as_dumped + " " + again);
    EXPECT_EQ(unedited.status, 1) << c.name << ": " << unedited.err;
    if (c.rebuilds_as_dumped) {
      EXPECT_TRUE(slurp(again) == std::string(c.broken.begin(), c.broken.end())) << c.name;
    }

    c.repair(*document);
    const std::string text = write_json(*document);
    const std::string fixed_json = write("fixed.json", std::vector<uint8_t>(text.begin(), text.end()));
    const std::string fixed = (dir_ / "fixed.mglo").string();
    // The repaired JSON must build without --force, pass check and equal the original bytes.
    const tool_run built = run("build " + fixed_json + " " + fixed);
    EXPECT_EQ(built.status, 0) << c.name << ": " << built.err;
    EXPECT_EQ(run("check " + fixed).out, fixed + ": valid\n") << c.name;
    EXPECT_TRUE(slurp(fixed) == std::string(original.begin(), original.end())) << c.name;
  }

  // A valid variant dumps with --force as without; one beyond the size limit has nothing to dump.
  const std::string valid = write("valid.mglo", original);
  EXPECT_EQ(run("dump --force " + valid).out, run("dump " + valid).out);
  // Beyond the 0x5000 limit nothing is decoded, so even --force prints nothing and exits 1.
  const tool_run huge = run("dump --force " + write("huge.mglo", std::vector<uint8_t>(20481, 0)));
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.out, "");
}

// The tool and the module's entry give the same answer.
TEST_F(Tool, CheckAgreesWithValidateVariant) {
  variant_plan filters;
  // Seventeen empty filters. The expected verdict for each plan comes from validate_variant and is
  // not written into the test.
  filters.filters.assign(17, {});
  variant_plan traits;
  traits.script_traits = {{0, 0}};
  variant_plan trailing;
  // Sixteen extra bits appended after the variant.
  trailing.extra_bits = 16;
  const std::vector<variant_plan> plans = {variant_plan{}, rich_variant_plan(), refused_plan(), filters, traits, trailing};
  for (size_t i = 0; i < plans.size(); ++i) {
    const auto bytes = build_variant(plans[i]).bytes;
    const std::string path = write("v" + std::to_string(i) + ".mglo", bytes);
    const tool_run r = run("check " + path);
    const bool valid = validate_variant(bytes.data(), bytes.size()) == 0;
    // The tool must say valid exactly when validate_variant returns 0, and it must exit 0 or 1 to
    // match.
    EXPECT_EQ(r.out == path + ": valid\n", valid) << r.out;
    EXPECT_EQ(r.status, valid ? 0 : 1) << r.out;
  }
}

}  // namespace
}  // namespace quellix::testing
