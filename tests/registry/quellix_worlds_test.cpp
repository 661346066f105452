// The quellix-worlds tool, run as a modder runs it, over pak folders written field by field.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/registry/utoc_writer.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

// The tool's exit status with everything it wrote to standard output and standard error, each read
// back whole from the files the shell redirected them to.
struct run_result {
  int status;
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes exactly as the tool wrote them, so UTF-8 names and line ends compare
// byte for byte against the expected text.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test runs the built tool as a child process over its own folder, named from gtest's random
// seed and the test's name, with the containers placed in its Paks subfolder.
class QuellixWorlds : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("quellix-worlds-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name by an earlier run, so the scan sees only what this
    // test writes.
    fs::remove_all(root_);
    fs::create_directories(root_ / "Paks");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path paks() const { return root_ / "Paks"; }

  // A name such as "sub/deep.utoc" writes below Paks, and its subfolder must exist first.
  void put(const std::string& name, const test::utoc_fields& toc) { ASSERT_TRUE(toc.write((paks() / name).string())); }

  // Both streams go to files under the test's folder and are read back only after the shell
  // returns; each path is single-quoted so it reaches the tool as one argument.
  run_result run(const std::string& args) {
    // A time limit: a tool that opened a device would wait on it for ever.
    std::string command = std::string("timeout -k 5 60 '") + QUELLIX_WORLDS_BIN + "' " + args + " >'" + (root_ / "out").string() +
                          "' 2>'" + (root_ / "err").string() + "'";
    int raw = std::system(command.c_str());
    // A shell that did not exit normally gives -1, which matches neither 0 nor 2, so a stopped run
    // fails whatever the test expects.
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {status, slurp(root_ / "out"), slurp(root_ / "err")};
  }
  run_result run_on_paks() { return run("'" + paks().string() + "'"); }

  fs::path root_;
};

// Names Windows opens as devices: the module leaves such a container unread (the engine could
// not open it as a file either), and so does the tool, on any system, saying why.
TEST_F(QuellixWorlds, ContainersNamedAsDevicesAreNotReadAndSaySo) {
  // Mixed case, an upper-case extension, a name whose part before the first dot is a device
  // ("con.x"), a superscript digit and a trailing space before the dot are all treated as device
  // names.
  const char* const devices[] = {"COM1.utoc", "aux.utoc", "NUL.utoc", "lpt9.UTOC", "con.x.utoc", "COM\u00B9.utoc",
                                 "Prn .utoc"};
  for (const char* name : devices) put(name, test::container_with({"Maps/Device.umap"}));
  put("Game.utoc", test::container_with({"Maps/Arena.umap"}));
  // The name only begins with a device's name, so this container is read.
  put("CONSOLE.utoc", test::container_with({"Maps/Console.umap"}));  // no device's name
  run_result r = run_on_paks();
  EXPECT_EQ(r.status, 0);
  // Console comes before Arena because CONSOLE.utoc sorts before Game.utoc.
  EXPECT_EQ(r.out, "Console\t/Game/Maps/Console\nArena\t/Game/Maps/Arena\n");
  for (const char* name : devices) {
    EXPECT_NE(r.err.find(std::string(name) +
                         ": not read: its name is a reserved device name: Windows opens the device, not a file, by "
                         "that name\n"),
              std::string::npos)
        << name << "\n" << r.err;
  }
  // 9 is the 7 device-named containers plus the 2 read ones: a container left unread still counts
  // as scanned.
  EXPECT_NE(r.err.find("9 container(s) scanned, 2 world(s) known\n"), std::string::npos) << r.err;
}

TEST_F(QuellixWorlds, PrintsTheTableInScanOrder) {
  // Folded to upper case, "_" sorts after the letters; "c.UTOC" is a container too.
  put("b.utoc", test::container_with({"Maps/B/Arena.umap", "Maps/Beta.umap", "Maps/Beta.uasset"}));
  // Maps/_Generated_/G.umap yields no world, so A.utoc reports 1 in the summary below.
  put("A.utoc", test::container_with({"Maps/A/Arena.umap", "Maps/_Generated_/G.umap"}));
  // Maps/A/ARENA differs from A's world only in case, so it is a duplicate and A keeps it. Only
  // Late.umap is added, which is why _late.utoc reports 1.
  put("_late.utoc", test::container_with({"Maps/A/ARENA.umap", "Late.umap"}));
  put("c.UTOC", test::container_with({"Entry.umap"}, "../../../Engine/Content/"));
  // This mount point lies outside the content roots, so the container adds nothing. It is still
  // one of the 5 scanned containers, but it gets no line of its own because it added no world.
  put("plugin.utoc", test::container_with({"P.umap"}, "../../../Meteorite/Plugins/X/Content/"));
  std::ofstream(paks() / "notes.txt") << "not a container";
  fs::create_directories(paks() / "sub");
  // A container in a subfolder is neither read nor counted.
  put("sub/deep.utoc", test::container_with({"Deep.umap"}));

  run_result r = run_on_paks();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Arena\t/Game/Maps/A/Arena\n"
            "Beta\t/Game/Maps/Beta\n"  // a directory's files come before its subdirectories
            "Arena\t/Game/Maps/B/Arena\n"
            "Entry\t/Engine/Entry\n"
            "Late\t/Game/Late\n");
  EXPECT_EQ(r.err,
            "A.utoc: 1 world(s) indexed\n"
            "b.utoc: 2 world(s) indexed\n"
            "c.UTOC: 1 world(s) indexed\n"
            "_late.utoc: 1 world(s) indexed\n"
            "5 container(s) scanned, 5 world(s) known\n");
}

TEST_F(QuellixWorlds, DamagedContainersCountAsScannedAndAddNothing) {
  test::utoc_fields encrypted = test::container_with({"E.umap"});
  // Container flags that the scan does not accept as they are: this container counts as scanned
  // but adds no world.
  encrypted.container_flags = 8 | 2;
  put("1.utoc", encrypted);
  test::utoc_fields truncated = test::container_with({"T.umap"});
  // Removing the last 3 bytes of the directory index makes the walk report it as damaged.
  truncated.directory_index.resize(truncated.directory_index.size() - 3);
  put("2.utoc", truncated);
  std::ofstream(paks() / "3.utoc") << "short";
  // An index built field by field: one UTF-16 file name directly in the root directory, mounted at
  // the Meteorite content root.
  test::utoc_fields wide = test::container_with({});
  test::index_from_paths index;
  index.fields.mount_point = test::toc_text::wide(u"../../../Meteorite/Content/");
  index.fields.directories[0].first_file = 0;
  index.fields.files.push_back({index.fields.add_string(test::toc_text::wide(u"Caf\u00E9\U0001F600.umap")), test::none});
  wide.directory_index = index.fields.encode();
  put("4.utoc", wide);

  run_result r = run_on_paks();
  EXPECT_EQ(r.status, 0);
  // The UTF-16 name comes out as UTF-8, both as the short name and at the end of the /Game path.
  EXPECT_EQ(r.out, "Caf\xC3\xA9\xF0\x9F\x98\x80\t/Game/Caf\xC3\xA9\xF0\x9F\x98\x80\n");
  // Only 4.utoc gets a line of its own, but all four files count as scanned.
  EXPECT_EQ(r.err, "4.utoc: 1 world(s) indexed\n4 container(s) scanned, 1 world(s) known\n");
}

TEST_F(QuellixWorlds, FullTableIsReportedOnce) {
  std::vector<std::string> files;
  // 8200 worlds against a table of 8192, so W8192, the 8193rd, is the first one refused.
  for (int i = 0; i < 8200; ++i) files.push_back("M/W" + std::to_string(i) + ".umap");
  put("big.utoc", test::container_with(files));
  run_result r = run_on_paks();
  EXPECT_EQ(r.status, 0);
  // One line per world in the table.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 8192);
  // The full-table line comes once, before the line for the container that filled it.
  EXPECT_EQ(r.err,
            "map table full at 8192; /Game/M/W8192 and later worlds not indexed\n"
            "big.utoc: 8192 world(s) indexed\n"
            "1 container(s) scanned, 8192 world(s) known\n");
}

TEST_F(QuellixWorlds, EmptyFolderAndErrors) {
  run_result empty = run_on_paks();
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
  // An empty folder is not an error: exit status 0, with a note on standard error.
  EXPECT_EQ(empty.err, "no containers under " + paks().string() + "\n");

  // The system's reason, whichever it is.
  struct Unreadable {
    std::filesystem::path folder;
    std::string reason;
  };
  std::filesystem::create_directories(root_ / "locked");
  std::filesystem::permissions(root_ / "locked", std::filesystem::perms::none);
  std::error_code refused;
  // Checks whether this process is really refused: a process run as root reads the folder anyway,
  // and then only the absent case is tried.
  std::filesystem::directory_iterator((root_ / "locked"), refused);  // root reads it all the same
  std::vector<Unreadable> cases = {{root_ / "absent", "No such file or directory"}};
  if (refused) cases.push_back({root_ / "locked", "Permission denied"});
  for (const auto& c : cases) {
    run_result r = run("'" + c.folder.string() + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quellix-worlds: cannot read the folder " + c.folder.string() + ": " + c.reason + "\n");
  }
  // Restores the permissions so TearDown can remove the folder.
  std::filesystem::permissions(root_ / "locked", std::filesystem::perms::owner_all);

  // No folder, or more than one, is a usage error with status 2.
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("a b").status, 2);
  run_result help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: quellix-worlds [--explain] PAKDIR"), std::string::npos);
}

TEST_F(QuellixWorlds, ExplainSaysWhatEachContainerGave) {
  // b.utoc repeats a's path in other case, c is encrypted, d has flags 0, e is not a container, f
  // is mounted outside the content roots, g is mounted inside a _Generated_ folder, and ~mods is a
  // subfolder that is never entered.
  put("a.utoc", test::container_with({"Maps/Arena.umap", "Maps/Arena.uasset"}));
  put("b.utoc", test::container_with({"Maps/ARENA.umap"}));  // the same package path
  test::utoc_fields encrypted = test::container_with({"E.umap"});
  encrypted.container_flags = 8 | 4 | 2;
  put("c.utoc", encrypted);
  test::utoc_fields unindexed = test::container_with({"U.umap"});
  unindexed.container_flags = 0;
  put("d.utoc", unindexed);
  std::ofstream(paks() / "e.utoc") << "not a table of contents";
  put("f.utoc", test::container_with({"P.umap"}, "../../../Meteorite/Plugins/X/Content/"));
  put("g.utoc", test::container_with({"Cell.umap"}, "../../../Meteorite/Content/Maps/Big/_Generated_/"));
  fs::create_directories(paks() / "~mods");

  run_result r = run("--explain '" + paks().string() + "'");
  EXPECT_EQ(r.status, 0);
  // With --explain, standard output holds the table and then one line per container in scan order,
  // even for containers that added nothing.
  EXPECT_EQ(r.out,
            "Arena\t/Game/Maps/Arena\n"
            "a.utoc: TOC version 5, flags indexed, mount point \"../../../Meteorite/Content/\", 2 file(s), "
            "1 world(s) indexed\n"
            "b.utoc: TOC version 5, flags indexed, mount point \"../../../Meteorite/Content/\", 1 file(s), "
            "0 world(s) indexed: every world a duplicate\n"
            "c.utoc: TOC version 5, flags encrypted,signed,indexed, 0 world(s) indexed: encrypted\n"
            "d.utoc: TOC version 5, flags none, 0 world(s) indexed: no directory index\n"
            "e.utoc: 0 world(s) indexed: not a container\n"
            "f.utoc: TOC version 5, flags indexed, mount point \"../../../Meteorite/Plugins/X/Content/\", 1 file(s), "
            "0 world(s) indexed: mount point outside the two content roots\n"
            "g.utoc: TOC version 5, flags indexed, mount point \"../../../Meteorite/Content/Maps/Big/_Generated_/\", "
            "1 file(s), 0 world(s) indexed: no world in it\n"
            "not scanned: the subfolder(s) ~mods (only the *.utoc files directly in the folder are read)\n");
  // The summary on standard error is the scan's as without --explain.
  EXPECT_EQ(r.err, "a.utoc: 1 world(s) indexed\n7 container(s) scanned, 1 world(s) known\n");
}

TEST_F(QuellixWorlds, ExplainNamesAFullTable) {
  std::vector<std::string> files;
  // Exactly 8192 worlds fill the table, so b's one world is refused and its explain line says why.
  for (int i = 0; i < 8192; ++i) files.push_back("M/W" + std::to_string(i) + ".umap");
  put("a.utoc", test::container_with(files));
  put("b.utoc", test::container_with({"M/Late.umap"}));
  run_result r = run("--explain '" + paks().string() + "'");
  EXPECT_NE(r.out.find("\nb.utoc: TOC version 5, flags indexed, mount point \"../../../Meteorite/Content/\", "
                       "1 file(s), 0 world(s) indexed: table full\n"),
            std::string::npos)
      << r.out.substr(r.out.size() - 400);
}

TEST_F(QuellixWorlds, AFileGivenAsTheFolderIsNamedSo) {
  put("a.utoc", test::container_with({"Maps/Arena.umap"}));
  // A path to a file rather than a folder is refused with status 2, and the message says what to
  // give instead.
  run_result r = run("'" + (paks() / "a.utoc").string() + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quellix-worlds: " + (paks() / "a.utoc").string() +
                       " is not a folder; give the pak folder that holds the *.utoc files\n");
  // --explain with no folder, or with two, is a usage error as well.
  EXPECT_EQ(run("--explain").status, 2);
  EXPECT_EQ(run("--explain a b").status, 2);
}

}  // namespace
}  // namespace quellix
