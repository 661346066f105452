#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace quellix {
namespace {

TEST(PaksDir, CutsThreeFoldersAndAppendsContentPaks) {
  struct path_case {
    std::u16string exe;
    std::u16string expected;
  };
  const path_case cases[] = {
      {u"C:\\Game\\Meteorite\\Binaries\\Win64\\game.exe", u"C:\\Game\\Meteorite\\Content\\Paks\\"},
      {u"root\\a\\b\\name.exe", u"root\\Content\\Paks\\"},
      // Fewer than three backslashes: each cut without one leaves the text as it is.
      {u"a\\b.exe", u"a\\Content\\Paks\\"},
      {u"game.exe", u"game.exe\\Content\\Paks\\"},
      {u"", u"\\Content\\Paks\\"},
      // No length limit: a game folder of 400 characters keeps every one of them.
      {u"D:\\" + std::u16string(400, u'\u0416') + u"\\a\\b\\c.exe", u"D:\\" + std::u16string(400, u'\u0416') + u"\\Content\\Paks\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(paks_dir_from_exe_path(c.exe), c.expected) << utf8_of(c.exe);
}

TEST(LogPath, BesideTheModule) {
  EXPECT_EQ(log_path_from_module_path(u"C:\\Game\\Win64\\quellix_map_registry.dll"), u"C:\\Game\\Win64\\map_registry.log");
  EXPECT_EQ(log_path_from_module_path(u"module.dll"), u"module.dllmap_registry.log");  // no backslash: nothing is cut
  EXPECT_EQ(folder_of(u"C:\\Jeux Vid\u00e9o\\m.dll"), u"C:\\Jeux Vid\u00e9o\\");
  EXPECT_EQ(folder_of(u"m.dll"), u"");
}

TEST(ExtendedLength, OnlyPathsThePlatformWouldRefuseArePrefixed) {
  const std::u16string long_tail(260, u'x');
  struct prefix_case {
    std::u16string path;
    std::u16string expected;
  };
  const std::u16string at_limit = u"C:\\" + std::u16string(244, u'a') + u"\\";  // 248 units: a folder too long
  const prefix_case cases[] = {
      {u"C:\\Games\\map_registry.log", u"C:\\Games\\map_registry.log"},
      {u"C:\\" + std::u16string(243, u'a') + u"\\", u"C:\\" + std::u16string(243, u'a') + u"\\"},
      {at_limit, u"\\\\?\\" + at_limit},
      {u"c:/" + long_tail + u"/f", u"\\\\?\\c:\\" + long_tail + u"\\f"},
      {u"\\\\server\\share\\" + long_tail, u"\\\\?\\UNC\\server\\share\\" + long_tail},
      {u"\\\\?\\C:\\" + long_tail, u"\\\\?\\C:\\" + long_tail},  // already in that form
      {u"\\\\.\\pipe\\" + long_tail, u"\\\\.\\pipe\\" + long_tail},
      {u"relative\\" + long_tail, u"relative\\" + long_tail},   // the prefix needs a full path
  };
  for (const auto& c : cases) EXPECT_EQ(extended_length_path(c.path), c.expected) << utf8_of(c.path);
}

TEST(Utf8, RoundTripsEveryWidth) {
  const std::u16string texts[] = {
      u"C:\\Program Files (x86)\\Steam",
      u"Jeux Vid\u00e9o M\u00fcller",
      u"\u0414\u043c\u0438\u0442\u0440\u0438\u0439",  // Дмитрий
      u"\u8868\u30bd",                                  // 表ソ: second bytes 0x5C in code page 932
      u"\U0001F3AE game",
  };
  for (const auto& text : texts) {
    std::u16string back;
    ASSERT_TRUE(utf16_of(utf8_of(text), back)) << utf8_of(text);
    EXPECT_EQ(back, text);
  }
  EXPECT_EQ(utf8_of(u"\u8868"), "\xe8\xa1\xa8");
  EXPECT_EQ(utf8_of(std::u16string(1, char16_t(0xD800)) + u"a"), "\xef\xbf\xbd" "a");
}

TEST(Utf8, RefusesWhatIsNotUtf8) {
  const char* const refused[] = {
      "caf\xe9",            // a code-page byte
      "\xc3",               // cut in the middle of a character
      "\xc0\xaf",           // an overlong slash
      "\xed\xa0\x80",       // a surrogate
      "\xf4\x90\x80\x80",   // past U+10FFFF
      "a\x80z",             // a continuation byte alone
  };
  for (const char* text : refused) {
    std::u16string out;
    EXPECT_FALSE(utf16_of(text, out)) << text;
  }
}

}  // namespace
}  // namespace quellix
