// The world table: order, duplicates, the full table, clearing, and hashed lookups agreeing
// with a pass over the entries.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "registry/world_table.h"
#include "tests/registry/walk_log.h"

namespace quellix {
namespace {

// copy writes no terminator. The zero-initialised entry supplies it, so each text must be shorter
// than its field.
world_entry world(const std::u16string& short_name, const std::u16string& path) {
  world_entry e{};
  short_name.copy(e.short_name, short_name.size());
  path.copy(e.package_path, path.size());
  return e;
}

// Each test gets its own empty table on the heap. t is a reference to it.
class WorldTable : public ::testing::Test {
 protected:
  std::unique_ptr<world_table> table = std::make_unique<world_table>();
  world_table& t = *table;
};

// Duplicates are decided by package path with ASCII case folded. The short name plays no part:
// "Other" is refused because its path is taken.
TEST_F(WorldTable, DuplicatesIgnoringCaseAreRefused) {
  EXPECT_EQ(world_table_insert(t, world(u"Arena", u"/Game/Maps/Arena")), world_insert::added);
  EXPECT_EQ(world_table_insert(t, world(u"ARENA", u"/game/MAPS/arena")), world_insert::duplicate);
  EXPECT_EQ(world_table_insert(t, world(u"Other", u"/Game/Maps/Arena")), world_insert::duplicate);
  EXPECT_EQ(t.world_count, 1);
  EXPECT_EQ(std::u16string(t.entries[0].short_name), u"Arena");
  // Only ASCII letters fold: E-acute and e-acute are different paths.
  EXPECT_EQ(world_table_insert(t, world(u"\u00C9", u"/Game/\u00C9")), world_insert::added);
  EXPECT_EQ(world_table_insert(t, world(u"\u00E9", u"/Game/\u00E9")), world_insert::added);
  // Lookup by path also folds ASCII case, and it needs the whole path: a prefix such as
  // "/Game/Maps/Aren" is not found.
  EXPECT_TRUE(world_table_has_path(t, u"/GAME/maps/ARENA"));
  EXPECT_FALSE(world_table_has_path(t, u"/Game/Maps/Aren"));
}

// find returns the index of the earliest entry whose short name matches with ASCII case folded, or
// -1 when none does. Two entries may share a name when their paths differ.
TEST_F(WorldTable, LookupTakesTheFirstOfItsNameIgnoringAsciiCase) {
  world_table_insert(t, world(u"Arena", u"/Game/Maps/A/Arena"));
  world_table_insert(t, world(u"Arena", u"/Game/Maps/B/Arena"));
  world_table_insert(t, world(u"\u00C9t\u00E9", u"/Game/\u00C9t\u00E9"));
  EXPECT_EQ(world_table_find(t, u"arena"), 0);
  EXPECT_EQ(world_table_find(t, u"ARENA"), 0);
  EXPECT_EQ(world_table_find(t, u"Aren"), -1);
  EXPECT_EQ(world_table_find(t, u"Arenas"), -1);
  EXPECT_EQ(world_table_find(t, u"\u00C9t\u00E9"), 2);
  EXPECT_EQ(world_table_find(t, u"\u00E9t\u00E9"), -1);
  // The view is 10 units long, but the name ends at the embedded zero, so it matches "Arena" at
  // index 0.
  EXPECT_EQ(world_table_find(t, std::u16string_view(u"Arena\0junk", 10)), 0);  // ends at its zero
}

TEST_F(WorldTable, FullAtEightThousandOneHundredNinetyTwo) {
  for (int i = 0; i < world_capacity; ++i) {
    // Row i gets letter i % 26 followed by i / 26 + 1 x's, so every name and path differs. Row 0
    // is "Wa_x".
    std::u16string n = u"W" + std::u16string(1, char16_t(u'a' + i % 26)) + u"_" + std::u16string(i / 26 + 1, u'x');
    ASSERT_EQ(world_table_insert(t, world(n, u"/Game/" + n)), world_insert::added) << i;
  }
  EXPECT_EQ(world_table_insert(t, world(u"Late", u"/Game/Late")), world_insert::full);
  EXPECT_EQ(world_table_insert(t, world(u"Late2", u"/Game/Late2")), world_insert::full);
  // Once the table is full, a new path is refused as full. A path already present is still
  // reported as a duplicate, so the duplicate check comes first.
  EXPECT_EQ(world_table_insert(t, world(u"Wa_x", u"/game/wa_x")), world_insert::duplicate);
  EXPECT_EQ(t.world_count, world_capacity);
  EXPECT_EQ(world_table_find(t, u"Late"), -1);
  EXPECT_EQ(world_table_find(t, u"wa_x"), 0);
}

// The indexes must be emptied with the count. After the clear, "Arena" is re-added after "Other",
// and find must report its new index 1, not a leftover one.
TEST_F(WorldTable, ClearEmptiesTableAndIndexes) {
  world_table_insert(t, world(u"Arena", u"/Game/Arena"));
  world_table_clear(t);
  EXPECT_EQ(t.world_count, 0);
  EXPECT_EQ(world_table_find(t, u"Arena"), -1);
  EXPECT_FALSE(world_table_has_path(t, u"/Game/Arena"));
  EXPECT_EQ(world_table_insert(t, world(u"Other", u"/Game/Other")), world_insert::added);
  EXPECT_EQ(world_table_insert(t, world(u"Arena", u"/Game/Arena")), world_insert::added);
  EXPECT_EQ(world_table_find(t, u"arena"), 1);
}

TEST(WorldTableStatic, ZeroedTableIsEmpty) {
  // A table in static storage starts zeroed. Insert and find must work on it with no clear first.
  static world_table zeroed;
  EXPECT_EQ(world_table_find(zeroed, u"Arena"), -1);
  EXPECT_EQ(world_table_insert(zeroed, world(u"Arena", u"/Game/Arena")), world_insert::added);
  EXPECT_EQ(world_table_find(zeroed, u"aRENA"), 0);
}

TEST_F(WorldTable, UnterminatedFieldsAreCutToFit) {
  // The entry is left uninitialised and both fields are filled to their ends with no terminator.
  // Insert cuts them to 127 and 511 units.
  world_entry e;
  std::fill(std::begin(e.short_name), std::end(e.short_name), u'n');
  std::fill(std::begin(e.package_path), std::end(e.package_path), u'p');
  ASSERT_EQ(world_table_insert(t, e), world_insert::added);
  EXPECT_EQ(std::u16string(t.entries[0].short_name).size(), 127u);
  EXPECT_EQ(std::u16string(t.entries[0].package_path).size(), 511u);
  // The uppercase query still finds the cut name, because find folds ASCII case.
  EXPECT_EQ(world_table_find(t, std::u16string(127, u'N')), 0);
}

TEST_F(WorldTable, HashedLookupsAgreeWithTheLinearPass) {
  // Few distinct letters make many short names repeat, in every mix of case, and fill the table
  // to refusal; every query is answered both ways.
  std::mt19937 random(12345);
  auto text = [&](int length) {
    std::u16string s;
    // The literal holds six code units, so random() % 6 always picks one of them. é is never
    // folded, while a/A and b/B are.
    for (int i = 0; i < length; ++i) s += char16_t(u"abAB_\u00E9"[random() % 6]);
    return s;
  };
  // Each round begins with a clear, so the hashed indexes are also checked after being emptied.
  for (int round = 0; round < 3; ++round) {
    world_table_clear(t);
    for (int i = 0; i < 10000; ++i) {
      std::u16string name = text(1 + int(random() % 4));
      std::u16string path = u"/Game/" + text(int(random() % 3)) + u"/" + name;
      // Presence is read from the linear pass before inserting. The insert must report duplicate
      // exactly when the path was already there.
      bool had = world_table_has_path_linear(t, path);
      world_insert r = world_table_insert(t, world(name, path));
      EXPECT_EQ(r == world_insert::duplicate, had) << test::readable(path);
    }
    for (int q = 0; q < 3000; ++q) {
      std::u16string name = text(1 + int(random() % 5));
      // Names of up to five characters are queried, so some are longer than any inserted name and
      // must miss both ways.
      ASSERT_EQ(world_table_find(t, name), world_table_find_linear(t, name)) << test::readable(name);
      // The "/GAME/" prefix has a different case from the inserted "/Game/", so the hashed path
      // index must fold case as the linear pass does.
      std::u16string path = u"/GAME/" + text(int(random() % 3)) + u"/" + name;
      ASSERT_EQ(world_table_has_path(t, path), world_table_has_path_linear(t, path)) << test::readable(path);
    }
  }
}

}  // namespace
}  // namespace quellix
