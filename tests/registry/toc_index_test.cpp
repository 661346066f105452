// The directory index: its records and strings, the order of the walk, and the damaged
// indexes it must survive.

#include <gtest/gtest.h>

#include <string>

#include "registry/toc_index.h"
#include "tests/registry/utoc_writer.h"
#include "tests/registry/walk_log.h"

namespace quellix {
namespace {

using test::directory_index_fields;
using test::none;
using test::toc_text;

// What a walk gives back: its outcome, and the mount points and paths its callback recorded in the
// log.
struct walk_result {
  index_walk outcome;
  test::walk_log log;
};

// Walks raw index bytes with the name-suffix filter; an empty suffix reports every file name (see
// the count check after the filter case).
walk_result walk(const test::bytes& index, std::u16string_view suffix = u"") {
  walk_result r;
  r.outcome = walk_directory_index(index.data(), index.size(), suffix, test::walk_log::record, &r.log);
  return r;
}
// Encodes the fields first, so a test can build an index from fields or damage the bytes directly.
walk_result walk(const directory_index_fields& f, std::u16string_view suffix = u"") { return walk(f.encode(), suffix); }

using paths = std::vector<std::string>;

// root (files r.umap) -> A (a.umap; child A1 with a1.umap), then B (b.umap)
directory_index_fields small_tree() {
  directory_index_fields f;
  std::uint32_t sA = f.add_string(toc_text::narrow("A")), sA1 = f.add_string(toc_text::narrow("A1")),
                sB = f.add_string(toc_text::narrow("B"));
  std::uint32_t r = f.add_string(toc_text::narrow("r.umap")), a = f.add_string(toc_text::narrow("a.umap")),
                a1 = f.add_string(toc_text::narrow("a1.umap")), b = f.add_string(toc_text::narrow("b.umap"));
  // A directory is {name string, first child, next sibling, first file} and a file is {name
  // string, next file}; `none` ends a link.
  f.directories = {{none, 1, none, 0}, {sA, 2, 3, 1}, {sA1, none, none, 2}, {sB, none, none, 3}};
  f.files = {{r, none}, {a, none}, {a1, none}, {b, none}};
  return f;
}

TEST(DirectoryIndex, FilesBeforeSubdirectoriesAndSubtreesBeforeSiblings) {
  walk_result r = walk(small_tree());
  EXPECT_EQ(r.outcome, index_walk::walked);
  EXPECT_EQ(r.log.readable_paths(), (paths{"r.umap", "A/a.umap", "A/A1/a1.umap", "B/b.umap"}));
  // Each reported path carries the mount point the encoder writes when none is set.
  for (const auto& m : r.log.mount_points) EXPECT_EQ(test::readable(m), "../../../Meteorite/Content/");
}

TEST(DirectoryIndex, NameSuffixFilterTestsTheNameAsRead) {
  // The filter sees the name as the rules will: cut at its first zero and at 511 characters.
  directory_index_fields f;
  // Matches are case-insensitive. "Arena.umap.bak" and "umap" fail, and 600 x's do not end in the
  // suffix. The raw name stops at its zero, giving "a.umap". 506 y's plus ".umap" plus "zz" is 513
  // characters, and cutting it to 511 leaves it ending in ".umap".
  toc_text names[] = {
      toc_text::narrow("Arena.umap"),          toc_text::narrow("Arena.UMAP"),
      toc_text::narrow("Arena.umap", true),    toc_text::wide(u"Wide.uMaP", true),
      toc_text::narrow("Arena.umap.bak"),      toc_text::raw(8, {'a', '.', 'u', 'm', 'a', 'p', 0, 'x'}),
      toc_text::narrow(".umap"),               toc_text::narrow("umap"),
      toc_text::narrow(std::string(600, 'x')), toc_text::narrow(std::string(506, 'y') + ".umap" + "zz"),
  };
  f.directories = {{none, none, none, 0}};
  for (std::uint32_t i = 0; i < std::size(names); ++i) {
    // All files are linked in array order from file 0, and the last one ends the chain.
    f.files.push_back({f.add_string(names[i]), i + 1 < std::size(names) ? i + 1 : none});
  }
  EXPECT_EQ(walk(f, u".umap").log.readable_paths(),
            (paths{"Arena.umap", "Arena.UMAP", "Arena.umap", "Wide.uMaP", "a.umap", ".umap",
                   std::string(506, 'y') + ".umap"}));
  // With an empty suffix all 10 names are reported, even those that are cut or do not match.
  EXPECT_EQ(walk(f, u"").log.paths.size(), std::size(names));
}

TEST(DirectoryIndex, FileChainIsFollowedInOrder) {
  directory_index_fields f;
  std::uint32_t x = f.add_string(toc_text::narrow("x")), y = f.add_string(toc_text::narrow("y")),
                z = f.add_string(toc_text::narrow("z"));
  f.directories = {{none, none, none, 2}};
  // The chain starts at file 2 and runs 2 to 1 to 0, so the order follows the links, not the
  // array.
  f.files = {{x, none}, {y, 0}, {z, 1}};
  EXPECT_EQ(walk(f).log.readable_paths(), (paths{"z", "y", "x"}));
}

TEST(DirectoryIndex, StringForms) {
  struct string_case {
    const char* what;
    toc_text text;
    std::u16string expected;
  };
  std::u16string wide_name = u"Ar\u00E9na\u4E16.umap";
  // Bytes above 127 in an 8-bit string keep their value as a code unit. A counted terminator is
  // dropped, and a string stops at its first zero.
  string_case cases[] = {
      {"8-bit", toc_text::narrow("Arena.umap"), u"Arena.umap"},
      {"8-bit bytes above 127 keep their code", toc_text::narrow("Ar\xE9na"), u"Ar\u00E9na"},
      {"UTF-16", toc_text::wide(wide_name), wide_name},
      {"counted terminator", toc_text::narrow("Arena.umap", true), u"Arena.umap"},
      {"UTF-16 counted terminator", toc_text::wide(u"Arena", true), u"Arena"},
      {"ends at the first zero", toc_text::raw(5, {'a', 'b', 0, 'c', 'd'}), u"ab"},
      {"600 bytes are cut to 511", toc_text::narrow(std::string(600, 'n')), std::u16string(511, u'n')},
      {"600 UTF-16 units are cut to 511", toc_text::wide(std::u16string(600, u'w')), std::u16string(511, u'w')},
  };
  for (const string_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The string under test names a file, and a second file named after it checks that the
    // reading went on with the next string intact.
    directory_index_fields f;
    // String 0 is the one under test; file 0 is named by it and links to file 1, which is named
    // "next".
    f.add_string(c.text);
    f.add_string(toc_text::narrow("next"));
    f.directories = {{none, none, none, 0}};
    f.files = {{0, 1}, {1, none}};
    walk_result r = walk(f);
    ASSERT_EQ(r.outcome, index_walk::walked);
    ASSERT_EQ(r.log.paths.size(), 2u);
    EXPECT_EQ(test::readable(r.log.paths[0]), test::readable(c.expected));
    EXPECT_EQ(test::readable(r.log.paths[1]), "next");
  }
}

TEST(DirectoryIndex, LongMountPointIsCutAndReadingGoesOn) {
  directory_index_fields f = small_tree();
  f.mount_point = toc_text::narrow(std::string(600, 'm'));
  walk_result r = walk(f);
  ASSERT_EQ(r.log.paths.size(), 4u);
  EXPECT_EQ(r.log.mount_points[0], std::u16string(511, u'm'));
}

TEST(DirectoryIndex, SerializedStringReader) {
  // L = -2147483648 asks for 4 GiB of UTF-16: a failure, not an overflow.
  test::bytes most_negative = toc_text::raw(INT32_MIN, {'a', 0}).encoded;
  // A cursor over the bytes: data, size, read position, and a failure flag that stays set once
  // set.
  toc_cursor c{most_negative.data(), most_negative.size(), 0, false};
  char16_t buffer[8];
  EXPECT_FALSE(read_toc_string(c, buffer, 8));
  EXPECT_TRUE(c.failed);

  // Once a read failed, later reads fail too, even of bytes that are there.
  test::bytes two = toc_text::raw(100).encoded;
  test::bytes fine = toc_text::narrow("ok").encoded;
  two.insert(two.end(), fine.begin(), fine.end());
  c = {two.data(), two.size(), 0, false};
  EXPECT_FALSE(read_toc_string(c, buffer, 8));
  // Position 4 is where the well-formed "ok" begins, yet the read still fails because the failure
  // flag stays set.
  c.pos = 4;
  EXPECT_FALSE(read_toc_string(c, buffer, 8));

  // A cut copy still moves the cursor past the whole string.
  test::bytes cut = toc_text::narrow("abcdefghij").encoded;
  cut.insert(cut.end(), fine.begin(), fine.end());
  c = {cut.data(), cut.size(), 0, false};
  // A buffer of 4 holds 3 characters and a terminator.
  ASSERT_TRUE(read_toc_string(c, buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"abc");
  ASSERT_TRUE(read_toc_string(c, buffer, 8));
  EXPECT_EQ(std::u16string(buffer), u"ok");
  EXPECT_EQ(c.pos, cut.size());
}

TEST(DirectoryIndex, DamagedIndexesReportNothing) {
  struct damage_case {
    const char* what;
    directory_index_fields fields;
  };
  auto with = [](auto change) {
    directory_index_fields f = small_tree();
    change(f);
    return f;
  };
  // String 6 is "b.umap", the last one written, so each bad length runs past the end of the index.
  damage_case cases[] = {
      {"string of length -2147483648", with([](auto& f) { f.strings[6] = toc_text::raw(INT32_MIN); })},
      {"negative length past the end", with([](auto& f) { f.strings[6] = toc_text::raw(-3, {'a', 0}); })},
      {"positive length past the end", with([](auto& f) { f.strings[6] = toc_text::raw(7, {'a'}); })},
      {"mount point past the end", with([](auto& f) { f.mount_point = toc_text::raw(0x7FFFFFFF); })},
      {"directory count near 2^32", with([](auto& f) { f.directory_count = 0xFFFFFFFF; })},
      {"file count near 2^32", with([](auto& f) { f.file_count = 0xFFFFFFFF; })},
      {"string count near 2^32", with([](auto& f) { f.string_count = 0xFFFFFFFF; })},
      {"one string more than written", with([](auto& f) { f.string_count = 8; })},
  };
  // Damage anywhere means no path at all is reported, even for files whose strings come before it,
  // so nothing is reported from an index that turns out to be partly broken.
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.what);
    walk_result r = walk(c.fields);
    EXPECT_EQ(r.outcome, index_walk::damaged);
    EXPECT_TRUE(r.log.paths.empty());
  }
}

TEST(DirectoryIndex, EveryTruncationIsDamagedAndReportsNothing) {
  // Every proper prefix of a valid index, from 0 bytes up to one byte short, is damaged.
  test::bytes whole = small_tree().encode();
  for (std::size_t n = 0; n < whole.size(); ++n) {
    test::bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    walk_result r = walk(cut);
    EXPECT_EQ(r.outcome, index_walk::damaged) << n << " bytes";
    EXPECT_TRUE(r.log.paths.empty());
  }
}

TEST(DirectoryIndex, StringCountLimit) {
  // small_tree's 7 strings are padded with empty ones: 1,000,000 strings are accepted and one more
  // makes the index damaged.
  for (std::uint32_t count : {1000000u, 1000001u}) {
    directory_index_fields f = small_tree();
    f.strings.resize(count, toc_text::narrow(""));
    walk_result r = walk(f);
    EXPECT_EQ(r.outcome, count == 1000000u ? index_walk::walked : index_walk::damaged) << count;
    EXPECT_EQ(r.log.paths.size(), count == 1000000u ? 4u : 0u);
  }
}

// Files with no directory at all give their own outcome, distinct from damaged.
TEST(DirectoryIndex, NoDirectoriesAddsNothing) {
  directory_index_fields f;
  f.add_string(toc_text::narrow("Arena.umap"));
  f.files = {{0, none}};
  walk_result r = walk(f);
  EXPECT_EQ(r.outcome, index_walk::no_directories);
  EXPECT_TRUE(r.log.paths.empty());
}

// A link back to a directory already visited, or to an index past the directories, ends that link;
// each directory is walked at most once. Files 0 and 1 are both named "f" and link nowhere.
TEST(DirectoryIndex, DamagedLinksEndAndVisitEachDirectoryOnce) {
  struct link_case {
    const char* what;
    std::vector<test::toc_directory> directories;
    paths expected;
  };
  // Strings: 0 "A", 1 "B", 2 "f"; files: 0 and 1 named "f".
  link_case cases[] = {
      {"root is its own child", {{none, 0, none, 0}}, {"f"}},
      {"root is its own sibling", {{none, none, 0, 0}}, {"f"}},
      {"child and parent point at each other", {{none, 1, none, none}, {0, 0, none, 0}}, {"A/f"}},
      {"siblings in a ring", {{none, 1, none, none}, {0, none, 2, 0}, {1, none, 1, 1}}, {"A/f", "B/f"}},
      {"a directory reached through two links",
       {{none, 1, none, none}, {0, 2, 2, none}, {1, none, none, 0}},
       {"A/B/f"}},
      {"links to directories that do not exist", {{none, 7, 9, 0}}, {"f"}},
  };
  for (const link_case& c : cases) {
    SCOPED_TRACE(c.what);
    directory_index_fields f;
    f.add_string(toc_text::narrow("A"));
    f.add_string(toc_text::narrow("B"));
    f.add_string(toc_text::narrow("f"));
    f.files = {{2, none}, {2, none}};
    f.directories = c.directories;
    walk_result r = walk(f);
    EXPECT_EQ(r.outcome, index_walk::walked);
    EXPECT_EQ(r.log.readable_paths(), c.expected);
  }
}

// File 2 is never reached. The chain stops when it comes back to file 0, so "x" is not reported a
// second time.
TEST(DirectoryIndex, FileChainEndsWhereItLoopsBack) {
  directory_index_fields f;
  f.add_string(toc_text::narrow("x"));
  f.add_string(toc_text::narrow("y"));
  f.directories = {{none, none, none, 0}};
  f.files = {{0, 1}, {1, 0}, {0, none}};  // 0 -> 1 -> 0 -> ...
  EXPECT_EQ(walk(f).log.readable_paths(), (paths{"x", "y"}));
  // A first file past the end of the file list gives no path.
  f.directories[0].first_file = 3;  // past the files
  EXPECT_TRUE(walk(f).log.paths.empty());
}

// The walk finds a directory's matching files without following every chain when the chains
// are clean, and follows them when they are not; either way it must report what following
// them reports, in the same order. Where directories share files, each file is reported once,
// from the first directory that reaches it.
TEST(DirectoryIndex, MatchingFilesAreReportedAsTheChainsGive) {
  struct chain_case {
    const char* what;
    std::vector<test::toc_directory> directories;
    std::vector<test::toc_file> files;
    paths expected;
  };
  // Strings: 0 "A", 1 "B", 2 "a.umap", 3 "b.umap", 4 "c.umap", 5 "x.uasset".
  chain_case cases[] = {
      {"chains listed against their order, worlds between other files",
       {{none, 1, none, 4}, {0, none, 2, 2}, {1, none, none, 0}},
       {{4, 5}, {3, none}, {5, 3}, {2, 1}, {5, 6}, {5, 7}, {4, none}, {5, none}},
       {"c.umap", "A/a.umap", "A/b.umap", "B/c.umap"}},
      {"a world no link reaches, and one in a directory the walk does not reach",
       {{none, none, none, 0}, {0, none, none, 2}},
       {{2, none}, {3, none}, {4, none}},
       {"a.umap"}},
      {"two directories share a chain",
       {{none, 1, none, 0}, {0, none, none, 0}},
       {{2, 1}, {5, 2}, {3, none}},
       {"a.umap", "b.umap"}},
      {"unnamed directories share a chain: the worlds the chain gives, once",
       {{none, 1, none, 0}, {none, none, 2, 0}, {none, none, none, 1}},
       {{2, 1}, {3, 2}, {4, none}},
       {"a.umap", "b.umap", "c.umap"}},
      {"a directory's chain begins inside another's",
       {{none, 1, none, 0}, {0, none, none, 1}},
       {{2, 1}, {3, 2}, {4, none}},
       {"a.umap", "b.umap", "c.umap"}},
      {"a directory's chain reaches into one walked before it",
       {{none, 1, none, 1}, {0, none, none, 0}},
       {{2, 1}, {3, 2}, {4, none}},
       {"b.umap", "c.umap", "A/a.umap"}},
      {"two files link to the same next file",
       {{none, 1, none, 0}, {0, none, none, 1}},
       {{2, 2}, {3, 2}, {4, none}},
       {"a.umap", "c.umap", "A/b.umap"}},
      {"a chain that loops back to its first file",
       {{none, none, none, 0}},
       {{2, 1}, {3, 0}},
       {"a.umap", "b.umap"}},
      {"a loop of worlds that no directory reaches",
       {{none, none, none, 0}},
       {{2, none}, {3, 2}, {4, 1}},
       {"a.umap"}},
  };
  for (const chain_case& c : cases) {
    SCOPED_TRACE(c.what);
    directory_index_fields f;
    for (const char* s : {"A", "B", "a.umap", "b.umap", "c.umap", "x.uasset"}) f.add_string(toc_text::narrow(s));
    f.directories = c.directories;
    f.files = c.files;
    test::bytes index = f.encode();
    walk_result r = walk(index, u".umap");
    EXPECT_EQ(r.outcome, index_walk::walked);
    EXPECT_EQ(r.log.readable_paths(), c.expected);
    test::walk_log by_chains;
    // The reference walk follows every chain link by link, and the faster walk must give exactly
    // its list.
    walk_directory_index_by_chains(index.data(), index.size(), u".umap", test::walk_log::record, &by_chains);
    EXPECT_EQ(by_chains.readable_paths(), c.expected);
  }
}

TEST(DirectoryIndex, LongChainOfWorldsIsReportedInOrder) {
  // Tracing every world of one long chain back to its directory would cost the square of its
  // length; the walk follows the chain instead.
  directory_index_fields f;
  f.directories = {{none, none, none, 0}};
  paths expected;
  constexpr std::uint32_t count = 2000;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name = "w" + std::to_string(i) + ".umap";
    f.files.push_back({f.add_string(toc_text::narrow(name)), i + 1 < count ? i + 1 : none});
    expected.push_back(name);
  }
  EXPECT_EQ(walk(f, u".umap").log.readable_paths(), expected);
}

TEST(DirectoryIndex, DirectoriesSharingOneChainFollowItOnce) {
  // A damaged index: every directory starts the same chain of worlds. Following it from each
  // directory would report directories x files paths; it is followed once, from the first.
  directory_index_fields f;
  // The root's child is directory 1, and directories 1 to 1498 each link on to the next as
  // siblings. Every directory starts at file 0, and the last file loops back to file 0.
  constexpr std::uint32_t directories = 1500, files = 1500;
  for (std::uint32_t d = 0; d < directories; ++d) {
    std::uint32_t name = d == 0 ? none : f.add_string(toc_text::narrow("D" + std::to_string(d)));
    f.directories.push_back({name, d == 0 ? 1 : none, d > 0 && d + 1 < directories ? d + 1 : none, 0});
  }
  paths expected;
  for (std::uint32_t i = 0; i < files; ++i) {
    std::string name = "w" + std::to_string(i) + ".umap";
    f.files.push_back({f.add_string(toc_text::narrow(name)), i + 1 < files ? i + 1 : 0});  // and loops back
    expected.push_back(name);
  }
  test::bytes index = f.encode();
  // The root has no name, so the 1500 paths are the bare names, each reported once rather than
  // 1500 times.
  EXPECT_EQ(walk(index, u".umap").log.readable_paths(), expected);
  test::walk_log by_chains;
  walk_directory_index_by_chains(index.data(), index.size(), u".umap", test::walk_log::record, &by_chains);
  EXPECT_EQ(by_chains.readable_paths(), expected);
}

TEST(DirectoryIndex, MissingNamesGiveThePrefixAlone) {
  directory_index_fields f;
  f.add_string(toc_text::narrow("A"));
  f.add_string(toc_text::narrow("f"));
  // Directory 1 has no name, directory 2 a name past the strings; files without names are
  // not reported.
  f.directories = {{none, 1, none, none}, {none, 2, none, 0}, {99, 3, none, 3}, {0, none, none, 6}};
  f.files = {{1, 1}, {none, 2}, {50, none}, {1, 4}, {none, 5}, {50, none}, {1, 7}, {none, 8}, {50, none}};
  EXPECT_EQ(walk(f).log.readable_paths(), (paths{"f", "f", "A/f"}));
}

TEST(DirectoryIndex, PathsLongerThan511AreNotReported) {
  // A directory of 300 characters; files of 210 and 211 characters below it: 300 + 1 + 210
  // fits 511, one more does not.
  directory_index_fields f;
  // 300 + 1 + 210 = 511 fits exactly; the 211-character file would make 512 and is dropped, not
  // cut.
  f.add_string(toc_text::narrow(std::string(300, 'd')));
  f.add_string(toc_text::narrow(std::string(210, 'a')));
  f.add_string(toc_text::narrow(std::string(211, 'b')));
  f.directories = {{none, 1, none, none}, {0, none, none, 0}};
  f.files = {{1, 1}, {2, none}};
  paths got = walk(f).log.readable_paths();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 511u);
}

TEST(DirectoryIndex, DirectoryPathsThatDoNotFitHideTheirSubtreeOnly) {
  // dir1 (300) / dir2 (300) cannot be named in 511 characters: neither its files nor those of
  // its subdirectory are reported, even shortened; a sibling of dir2 still is.
  directory_index_fields f;
  std::uint32_t d300 = f.add_string(toc_text::narrow(std::string(300, 'd')));
  std::uint32_t e300 = f.add_string(toc_text::narrow(std::string(300, 'e')));
  std::uint32_t s = f.add_string(toc_text::narrow("s"));
  std::uint32_t file = f.add_string(toc_text::narrow("w.umap"));
  // Directory 2 would name a path of 300 + 1 + 300 = 601 characters, so it and its child,
  // directory 4, are hidden. Its sibling, directory 3, still reports the shared file 0 as a path
  // of 309 characters: the hidden directory does not claim the file first.
  f.directories = {{none, 1, none, none}, {d300, 2, none, none}, {e300, 4, 3, 0}, {s, none, none, 0}, {s, none, none, 0}};
  f.files = {{file, none}};
  paths got = walk(f).log.readable_paths();
  EXPECT_EQ(got, (paths{std::string(300, 'd') + "/s/w.umap"}));
}

}  // namespace
}  // namespace quellix
