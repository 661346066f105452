/*
 * Pins down the bounded path builders. paks_dir_from_exe_path drops the last three
 * backslash-separated parts of an executable path and appends \Content\Paks\.
 * log_path_from_module_path puts map_registry.log after the module's last backslash.
 * append_bounded adds a tail only if all of it and the terminator fit. Each one reports failure
 * instead of writing past the size it was given.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/text.h"

namespace {

struct path_case {
  const char* input;
  const char* expected;  // nullptr: does not fit
};

std::string paks_dir_of(const char* exe, std::size_t size = 260) {
  char out[600];
  return paks_dir_from_exe_path(exe, out, size) ? out : "<none>";
}

TEST(PaksDir, CutsThreeFoldersAndAppendsContentPaks) {
  const path_case cases[] = {
      {"C:\\Game\\Meteorite\\Binaries\\Win64\\game.exe", "C:\\Game\\Meteorite\\Content\\Paks\\"},
      {"root\\a\\b\\name.exe", "root\\Content\\Paks\\"},
      // Fewer than three backslashes: each cut without one leaves the text as it is.
      {"a\\b.exe", "a\\Content\\Paks\\"},
      {"game.exe", "game.exe\\Content\\Paks\\"},
      {"", "\\Content\\Paks\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(paks_dir_of(c.input), c.expected) << c.input;
}

TEST(PaksDir, DoesNotFitIsDroppedNotOverrun) {
  // 3 + 245 + 10 bytes make 258. Cutting "\a\b\c.exe" leaves 248, and the 14-byte "\Content\Paks\"
  // brings that to 262, past the 260 allowed.
  std::string exe = "C:\\" + std::string(245, 'x') + "\\a\\b\\c.exe";  // 258 bytes; cut and joined, 262
  EXPECT_EQ(paks_dir_of(exe.c_str()), "<none>");
  std::string fits = "C:\\" + std::string(200, 'x') + "\\a\\b\\c.exe";
  EXPECT_EQ(paks_dir_of(fits.c_str()), "C:\\" + std::string(200, 'x') + "\\Content\\Paks\\");
  EXPECT_EQ(paks_dir_of("r\\a\\b\\c.exe", 15), "<none>");  // "r\Content\Paks\" and its terminator: 16
  EXPECT_EQ(paks_dir_of("r\\a\\b\\c.exe", 16), "r\\Content\\Paks\\");
}

TEST(LogPath, BesideTheModule) {
  char out[260];
  ASSERT_TRUE(log_path_from_module_path("C:\\Game\\Win64\\quellix_map_registry.dll", out, sizeof out));
  EXPECT_STREQ(out, "C:\\Game\\Win64\\map_registry.log");
  ASSERT_TRUE(log_path_from_module_path("module.dll", out, sizeof out));
  EXPECT_STREQ(out, "module.dllmap_registry.log");  // no backslash: nothing is cut
  std::string deep = "C:\\" + std::string(250, 'd') + "\\m.dll";
  EXPECT_FALSE(log_path_from_module_path(deep.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "");
}

TEST(AppendBounded, KeepsTheBufferWhenTheTailDoesNotFit) {
  char buffer[8] = "abc";
  EXPECT_TRUE(append_bounded(buffer, sizeof buffer, "defg"));  // 7 characters and the terminator
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_FALSE(append_bounded(buffer, sizeof buffer, "h"));
  EXPECT_STREQ(buffer, "abcdefg");
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(append_bounded(unterminated, sizeof unterminated, ""));
}

}  // namespace
