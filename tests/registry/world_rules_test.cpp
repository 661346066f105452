// Which container files become worlds, and under which names.

#include <gtest/gtest.h>

#include <string>

#include "registry/world_rules.h"
#include "tests/registry/walk_log.h"

namespace quellix {
namespace {

// The mount point used by most rows. It is 27 characters long, and the length rows count on that:
// 27 plus the relative path gives the joined length that the limits apply to.
constexpr const char16_t* game = u"../../../Meteorite/Content/";

// One row of the table. The mount point and relative path go to make_world, which must return the
// expected refusal. The short name and package path are checked only when the expected refusal is
// none.
struct rule_case {
  const char16_t* mount;
  std::u16string relative;
  world_refusal expected;
  std::u16string short_name;
  std::u16string package_path;
};

TEST(WorldRules, Table) {
  // 500 characters with no separator. The joined text is 27 + 500 + 7 = 534, which is over the
  // limit, so the row with long_dir is refused as too_long and never reaches a name rule.
  std::u16string long_dir(500, u'd');
  // Rules these rows pin down. The content folder is matched ignoring case, and the mount point
  // needs no trailing slash. Engine content maps to /Engine and game content to /Game. _Generated_
  // is matched by exact case only. Maps/.umap is taken with an empty short name, while a bare
  // .umap is not a world. Joined text of 479 + 5 + 27 = 511 passes the length check but fails on
  // its 479-character short name. At 512 the row is refused as too_long. Short names of 127 are
  // accepted and 128 are refused.
  rule_case cases[] = {
      {game, u"Maps/Test/Arena.umap", world_refusal::none, u"Arena", u"/Game/Maps/Test/Arena"},
      {u"../../../Engine/Content/", u"Maps/Entry.umap", world_refusal::none, u"Entry", u"/Engine/Maps/Entry"},
      {u"../../../meteorite/CONTENT/", u"A.umap", world_refusal::none, u"A", u"/Game/A"},
      {u"../../../", u"Meteorite/Content/Maps/B.umap", world_refusal::none, u"B", u"/Game/Maps/B"},
      {u"../../../Mete", u"orite/cONTENT/C.umap", world_refusal::none, u"C", u"/Game/C"},
      {u"../../../Meteorite/Content/Maps/Sub/", u"D.umap", world_refusal::none, u"D", u"/Game/Maps/Sub/D"},
      {u"../../../Meteorite/Content", u"/E.umap", world_refusal::none, u"E", u"/Game/E"},
      {game, u"Maps/Arena.UMAP", world_refusal::none, u"Arena", u"/Game/Maps/Arena"},
      {game, u"x.umap", world_refusal::none, u"x", u"/Game/x"},
      {game, u"Maps/.umap", world_refusal::none, u"", u"/Game/Maps/"},
      {game, u".umap", world_refusal::not_a_world, u"", u""},
      {game, u"Maps/Arena.umap.bak", world_refusal::not_a_world, u"", u""},
      {game, u"Maps/Arena.uasset", world_refusal::not_a_world, u"", u""},
      {game, u"Maps/_Generated_/G.umap", world_refusal::generated_directory, u"", u""},
      {game, u"Maps/_generated_/G.umap", world_refusal::none, u"G", u"/Game/Maps/_generated_/G"},
      {game, u"_GENERATED_/G.umap", world_refusal::generated_root, u"", u""},
      {game, u"Not_Generated_/G.umap", world_refusal::none, u"G", u"/Game/Not_Generated_/G"},
      // A container of World Partition cells: the mount point ends inside _Generated_/.
      {u"../../../Meteorite/Content/Maps/Big/_Generated_/", u"Cell_0_1.umap", world_refusal::generated_directory,
       u"", u""},
      {u"../../../Meteorite/Content/Maps/Big/_Generated_", u"/Cell.umap", world_refusal::generated_directory, u"", u""},
      {u"../../../Meteorite/Content/Maps/Big/_Gene", u"rated_/Cell.umap", world_refusal::generated_directory, u"",
       u""},
      {u"../../../Meteorite/Content/Maps/Big/_generated_/", u"Cell.umap", world_refusal::none, u"Cell",
       u"/Game/Maps/Big/_generated_/Cell"},
      {u"../../../Meteorite/Content/_Generated_Maps/", u"M.umap", world_refusal::none, u"M",
       u"/Game/_Generated_Maps/M"},
      // The optional segment of a package is not a world, whatever its case; a name merely
      // ending in "o" is.
      {game, u"Maps/Arena.o.umap", world_refusal::optional_segment, u"", u""},
      {game, u"Maps/Arena.O.UMAP", world_refusal::optional_segment, u"", u""},
      {game, u".o.umap", world_refusal::optional_segment, u"", u""},
      {game, u"Maps/Arenao.umap", world_refusal::none, u"Arenao", u"/Game/Maps/Arenao"},
      {game, u"Maps/Arena.oo.umap", world_refusal::none, u"Arena.oo", u"/Game/Maps/Arena.oo"},
      {u"../../../Meteorite/Plugins/Extra/Content/", u"Maps/P.umap", world_refusal::outside_content, u"", u""},
      {u"", u"Maps/P.umap", world_refusal::outside_content, u"", u""},
      {game, std::u16string(511 - 27 - 5, u'n') + u".umap", world_refusal::short_name_too_long, u"", u""},
      {game, std::u16string(512 - 27 - 5, u'n') + u".umap", world_refusal::too_long, u"", u""},
      {game, long_dir + u"/s.umap", world_refusal::too_long, u"", u""},
      {game, u"M/" + std::u16string(127, u's') + u".umap", world_refusal::none, std::u16string(127, u's'),
       u"/Game/M/" + std::u16string(127, u's')},
      {game, u"M/" + std::u16string(128, u's') + u".umap", world_refusal::short_name_too_long, u"", u""},
      {game, u"\u00C9t\u00E9/Caf\u00E9.umap", world_refusal::none, u"Caf\u00E9", u"/Game/\u00C9t\u00E9/Caf\u00E9"},
  };
  // Each row starts from a fresh zeroed entry. On a refusal nothing in the entry is compared.
  for (const rule_case& c : cases) {
    SCOPED_TRACE(test::readable(c.mount) + " + " + test::readable(c.relative));
    world_entry out{};
    // ASSERT ends the whole test at the first wrong refusal, so rows after it are not reported.
    ASSERT_EQ(make_world(c.mount, c.relative.c_str(), out), c.expected);
    if (c.expected == world_refusal::none) {
      EXPECT_EQ(test::readable(out.short_name), test::readable(c.short_name));
      EXPECT_EQ(test::readable(out.package_path), test::readable(c.package_path));
    }
  }
}

// Both relative paths are 484 characters, so the joined text is 511 both times. The first has a
// 477-character short name and is refused for that, not for its length. The second has a
// 122-character short name under a 356-character folder and is accepted.
TEST(WorldRules, JoinedPathOf511CharactersIsAccepted) {
  // 27 + 484 = 511 characters: the largest joined text the rules take.
  std::u16string relative = u"M/" + std::u16string(484 - 2 - 5, u'x') + u".umap";
  world_entry out{};
  EXPECT_EQ(make_world(game, relative.c_str(), out), world_refusal::short_name_too_long);
  relative = std::u16string(356, u'd') + u"/" + std::u16string(122, u'x') + u".umap";
  ASSERT_EQ(make_world(game, relative.c_str(), out), world_refusal::none);
  // The package path swaps the 27-character mount point for "/Game/" (6 characters) and drops
  // ".umap". That gives 6 + 484 - 5 = 485 characters.
  EXPECT_EQ(std::u16string(out.package_path).size(), 6u + 484 - 5);
}

// What the mount point decides alone is worked out once per container: a path must give the
// same answer wherever it is cut into mount point and relative path, a generated folder lying
// in the mount point, in the relative path or across the two.
TEST(WorldRules, EveryCutOfAPathIntoMountPointAndRelativePathGivesTheSameAnswer) {
  // A full path, the answer expected for it whole, and the package path expected when it is
  // accepted.
  struct whole_path {
    std::u16string text;
    world_refusal expected;
    std::u16string package_path;
  };
  const whole_path paths[] = {
      {u"../../../Meteorite/Content/Maps/Big/_Generated_/Cell.umap", world_refusal::generated_directory, u""},
      {u"../../../Meteorite/Content/Maps/Big_Generated_/Cell.umap", world_refusal::none, u"/Game/Maps/Big_Generated_/Cell"},
      {u"../../../Meteorite/Content/Maps/Big/_Generated/Cell.umap", world_refusal::none, u"/Game/Maps/Big/_Generated/Cell"},
      {u"../../../Engine/Content/Maps/Entry.umap", world_refusal::none, u"/Engine/Maps/Entry"},
      {u"../../../Meteorite/Plugins/Maps/P.umap", world_refusal::outside_content, u""},
  };
  for (const whole_path& p : paths) {
    // The cut moves from 0 up to size - 6, so the relative part always keeps at least six
    // characters, as in "l.umap".
    for (std::size_t cut = 0; cut + 6 <= p.text.size(); ++cut) {
      std::u16string_view mount = std::u16string_view(p.text).substr(0, cut);
      std::u16string relative = p.text.substr(cut);
      SCOPED_TRACE(test::readable(std::u16string(mount)) + " + " + test::readable(relative));
      world_entry plain{}, prepared{};
      world_refusal expected = p.expected;
      // A relative path that begins with a generated folder is refused for that, unless the
      // joined path already holds one.
      if (expected != world_refusal::generated_directory && relative.starts_with(u"_Generated_/")) {
        expected = world_refusal::generated_root;
      }
      ASSERT_EQ(make_world(mount, relative, plain), expected);
      // prepare_world_mount works out once what the mount point decides alone. Its result must
      // answer the same as the raw mount text for every cut.
      ASSERT_EQ(make_world(prepare_world_mount(mount), relative, prepared), expected);
      if (expected == world_refusal::none) {
        EXPECT_EQ(test::readable(plain.package_path), test::readable(p.package_path));
        EXPECT_EQ(test::readable(prepared.package_path), test::readable(p.package_path));
      }
    }
  }
}

}  // namespace
}  // namespace quellix
