#include <gtest/gtest.h>

#include <string>

#include "base/path_rule.h"
#include "base/text.h"

namespace quellix {
namespace {

constexpr std::u16string_view here = u"C:\\Game\\Meteorite\\Binaries\\Win64";

struct reduce_case {
  std::u16string path;
  std::u16string full;
  path_refusal refusal;
};

// Every spelling of one pak, and the spellings that are no file at all.
TEST(ReducePath, EverySpellingOfOneFileGivesOneText) {
  const std::u16string pak = u"C:\\Game\\Meteorite\\Content\\Paks\\Ridge.pak";
  const reduce_case cases[] = {
      {pak, pak, path_refusal::none},
      {u"C:/Game/Meteorite/Content/Paks/Ridge.pak", pak, path_refusal::none},
      {u"C:\\Game\\Meteorite/Content\\\\Paks\\Ridge.pak", pak, path_refusal::none},
      {u"C:\\Game\\Meteorite\\Content\\Paks\\Ridge.pak.", pak, path_refusal::none},
      {u"C:\\Game\\Meteorite\\Content\\Paks\\Ridge.pak . .", pak, path_refusal::none},
      {u"C:\\Game\\Meteorite\\Content\\Paks\\.\\Ridge.pak", pak, path_refusal::none},
      {u"C:\\Game\\Meteorite\\Content\\Maps\\..\\Paks\\Ridge.pak", pak, path_refusal::none},
      {u"C:\\..\\..\\Game\\Meteorite\\Content\\Paks\\Ridge.pak", pak, path_refusal::none},  // ".." stops at the root
      {u"../../../Meteorite/Content/Paks/Ridge.pak", pak, path_refusal::none},
      {u"..\\..\\Content\\Paks\\Ridge.pak", pak, path_refusal::none},
      {u"\\Game\\Meteorite\\Content\\Paks\\Ridge.pak", pak, path_refusal::none},           // the current drive
      {u"C:..\\..\\Content\\Paks\\Ridge.pak", pak, path_refusal::none},                   // drive-relative, same drive
      {u"\\\\?\\" + pak, pak, path_refusal::none},
      {u"\\\\.\\" + pak, pak, path_refusal::none},
      {u"\\\\.\\C:\\Game\\Meteorite\\Content\\Paks\\..\\Paks\\Ridge.pak.", pak, path_refusal::none},
      {u"//./C:/Game/Meteorite/Content/Paks/Ridge.pak", pak, path_refusal::none},
      {u"//?/C:/Game/Meteorite/Content/Paks/Ridge.pak", pak, path_refusal::none},  // with slashes: a device path
      {u"c:\\game\\METEORITE\\content\\paks\\ridge.PAK", u"c:\\game\\METEORITE\\content\\paks\\ridge.PAK",
       path_refusal::none},  // case kept; same_path folds it
      {u"D:x\\Ridge.pak", u"D:\\x\\Ridge.pak", path_refusal::none},  // drive-relative on another drive: its root
      {u"C:\\Paks\\", u"C:\\Paks", path_refusal::none},
      {u"C:\\", u"C:\\", path_refusal::none},
      {u"\\\\server\\share\\Paks\\..\\Ridge.pak.", u"\\\\server\\share\\Ridge.pak", path_refusal::none},
      {u"\\\\?\\UNC\\server\\share\\Ridge.pak", u"\\\\server\\share\\Ridge.pak", path_refusal::none},
      {u"\\\\.\\UNC\\server\\share\\x\\..\\Ridge.pak", u"\\\\server\\share\\Ridge.pak", path_refusal::none},
      {u"\\\\server\\share\\..\\..\\Ridge.pak", u"\\\\server\\share\\Ridge.pak", path_refusal::none},
      // One trailing period goes from every name; more, and blanks, only from the last.
      {u"C:\\a.\\b", u"C:\\a\\b", path_refusal::none},
      {u"C:\\a..\\b", u"C:\\a..\\b", path_refusal::none},
      {u"C:\\...\\b", u"C:\\...\\b", path_refusal::none},
      {u"C:\\a \\b", u"C:\\a \\b", path_refusal::none},
      {u"C:\\a \\", u"C:\\a ", path_refusal::none},  // a separator after the blank keeps it
      {u"C:\\a\\..", u"C:\\", path_refusal::none},
      {u"C:\\a\\b.\\.", u"C:\\a\\b", path_refusal::none},
      {u"C:\\Game.\\Meteorite\\Content\\Paks\\Ridge.pak", u"C:\\Game\\Meteorite\\Content\\Paks\\Ridge.pak",
       path_refusal::none},
      // Names outside ASCII and outside the code page stay as they are.
      {u"C:\\\u0418\u0433\u0440\u044b\\\u8868\u30bd\\\U0001F3AE.pak.", u"C:\\\u0418\u0433\u0440\u044b\\\u8868\u30bd\\\U0001F3AE.pak",
       path_refusal::none},
  };
  for (const auto& c : cases) {
    const reduced_path r = reduce_path(c.path, here);
    EXPECT_EQ(utf8_of(r.full), utf8_of(c.full)) << utf8_of(c.path);
    EXPECT_EQ(r.refusal, c.refusal) << utf8_of(c.path);
  }
}

TEST(ReducePath, RefusesWhatIsNoFileToOpen) {
  const reduce_case cases[] = {
      {u"", u"", path_refusal::empty},
      {std::u16string(u"C:\\a\0b", 6), u"C:\\a", path_refusal::zero_character},
      {u"C:\\Paks\\COM1.pak", u"C:\\Paks\\COM1.pak", path_refusal::device_name},
      {u"C:\\Paks\\com1", u"C:\\Paks\\com1", path_refusal::device_name},
      {u"C:\\Paks\\aux.utoc", u"C:\\Paks\\aux.utoc", path_refusal::device_name},
      {u"C:\\Paks\\NUL.", u"C:\\Paks\\NUL", path_refusal::device_name},
      {u"C:\\Paks\\Lpt\u00B3.pak", u"C:\\Paks\\Lpt\u00B3.pak", path_refusal::device_name},
      {u"C:\\Paks\\CON .pak", u"C:\\Paks\\CON .pak", path_refusal::device_name},
      {u"Paks/prn.pak", u"C:\\Game\\Meteorite\\Binaries\\Win64\\Paks\\prn.pak", path_refusal::device_name},
      {u"\\\\.\\COM1", u"\\\\.\\COM1", path_refusal::device_space},
      {u"\\\\.\\PhysicalDrive0", u"\\\\.\\PhysicalDrive0", path_refusal::device_space},
      {u"\\\\?\\GLOBALROOT\\Device\\Null", u"\\\\?\\GLOBALROOT\\Device\\Null", path_refusal::device_space},
      {u"\\\\.\\C:\\Paks\\COM1.pak", u"C:\\Paks\\COM1.pak", path_refusal::device_name},
      // After \\?\ the name is taken as written: the same name without the prefix is the device.
      {u"\\\\?\\C:\\Paks\\COM1.pak", u"C:\\Paks\\COM1.pak", path_refusal::device_name},
      // ... or another file: the engine, which opens paths without the prefix, would not reach it.
      {u"\\\\?\\C:\\Paks\\Ridge.pak.", u"C:\\Paks\\Ridge.pak.", path_refusal::verbatim_only},
      {u"\\\\?\\C:\\Paks\\..\\Ridge.pak", u"C:\\Paks\\..\\Ridge.pak", path_refusal::verbatim_only},
      {u"\\\\?\\C:/Paks/Ridge.pak", u"C:/Paks/Ridge.pak", path_refusal::verbatim_only},
  };
  for (const auto& c : cases) {
    const reduced_path r = reduce_path(c.path, here);
    EXPECT_EQ(utf8_of(r.full), utf8_of(c.full)) << utf8_of(c.path);
    EXPECT_EQ(r.refusal, c.refusal) << utf8_of(c.path);
    EXPECT_FALSE(path_refusal_reason(r).empty()) << utf8_of(c.path);
  }
  // A relative path needs a current folder.
  EXPECT_EQ(reduce_path(u"Paks\\Ridge.pak", u"").refusal, path_refusal::relative);
  EXPECT_EQ(reduce_path(u"\\Paks\\Ridge.pak", u"").refusal, path_refusal::relative);
  // Only the last name opens as a device; a folder of that name is a folder.
  EXPECT_EQ(reduce_path(u"C:\\CON\\Ridge.pak", here).refusal, path_refusal::none);
}

TEST(ReducePath, ReasonsNameTheDevice) {
  const reduced_path r = reduce_path(u"C:\\Paks\\com9.utoc", here);
  EXPECT_EQ(utf8_of(r.device), "com9");
  EXPECT_EQ(path_refusal_reason(r), "com9.utoc is the reserved device name com9: Windows opens the device, not a file, "
                                    "by that name");
}

TEST(ReservedDeviceName, AsWindowsMatchesThem) {
  struct name_case {
    std::u16string name;
    std::size_t device;
  };
  const name_case cases[] = {
      {u"CON", 3},        {u"con.txt", 3},      {u"Nul.tar.gz", 3},  {u"AUX ", 3},          {u"PRN  .x", 3},
      {u"COM1", 4},       {u"com9.utoc", 4},    {u"LPT5.pak", 4},    {u"COM\u00B9", 4},     {u"lpt\u00B2.pak", 4},
      {u"COM1:", 4},      {u"CONSOLE", 0},      {u"COM10", 0},       {u"COM0", 0},          {u"LPT", 0},
      {u"xCON", 0},       {u"CON_x.pak", 0},    {u"COM\u2074", 0},   {u"NULL.pak", 0},      {u"", 0},
      {u".CON", 0},       {u"C0M1", 0},         {u"\uFF23ON", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(reserved_device_name(c.name), c.device) << utf8_of(c.name);
}

TEST(SamePath, FoldsCaseAsTheFileSystemDoes) {
  struct pair_case {
    std::u16string a;
    std::u16string b;
    bool same;
  };
  const pair_case cases[] = {
      {u"C:\\Paks\\Ridge.pak", u"c:\\PAKS\\ridge.PAK", true},
      {u"C:\\\u0418\u0433\u0440\u044b", u"c:\\\u0438\u0413\u0420\u042b", true},            // Cyrillic
      {u"C:\\Jeux Vid\u00e9o", u"C:\\JEUX VID\u00c9O", true},                             // Latin-1
      {u"C:\\\u0101\u0103", u"C:\\\u0100\u0102", true},                                   // Latin Extended-A, every second unit
      {u"C:\\\u03c3", u"C:\\\u03a3", true},                                               // Greek
      {u"C:\\\uff41", u"C:\\\uff21", true},                                               // full-width letters
      {u"C:\\stra\u00dfe", u"C:\\STRASSE", false},                                        // no unit becomes two
      {u"C:\\Ridge.pak", u"C:\\Ridge.pa", false},
      {u"C:\\Ridge", u"C:/Ridge", false},  // texts compared as they are: reduce them first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << utf8_of(c.a) << " / " << utf8_of(c.b);
    EXPECT_EQ(folded_path(c.a) == folded_path(c.b), c.same) << utf8_of(c.a);
  }
  // Every ASCII unit folds as the letters do and nothing else.
  for (char16_t c = 0; c < 0x80; ++c) {
    const char16_t expected = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    EXPECT_EQ(fold_name_case(c), expected);
  }
  // Folding is a fixed point: an upper-case unit stays.
  for (char32_t c = 0; c < 0x10000; ++c) {
    const char16_t once = fold_name_case(char16_t(c));
    EXPECT_EQ(fold_name_case(once), once) << unsigned(c);
  }
}

TEST(VerbatimForm, ReachesTheFileAtAnyLength) {
  EXPECT_EQ(verbatim_form(u"C:\\Paks\\Ridge.pak"), u"\\\\?\\C:\\Paks\\Ridge.pak");
  EXPECT_EQ(verbatim_form(u"\\\\server\\share\\Ridge.pak"), u"\\\\?\\UNC\\server\\share\\Ridge.pak");
  EXPECT_EQ(last_name(u"C:\\Paks\\Ridge.pak"), u"Ridge.pak");
  EXPECT_EQ(folder_part(u"C:\\Paks\\Ridge.pak"), u"C:\\Paks\\");
  // Every reduced path reduces to itself, and its verbatim form to it again.
  const std::u16string long_name(300, u'\u0416');
  const std::u16string paths[] = {u"C:\\a\\b.c", u"\\\\s\\h\\x", u"C:\\" + long_name + u"\\f.pak"};
  for (const std::u16string& path : paths) {
    const reduced_path once = reduce_path(path, here);
    EXPECT_EQ(reduce_path(once.full, here).full, once.full);
    EXPECT_EQ(reduce_path(verbatim_form(once.full), here).full, once.full);
    EXPECT_EQ(reduce_path(verbatim_form(once.full), here).refusal, path_refusal::none);
  }
}

}  // namespace
}  // namespace quellix
