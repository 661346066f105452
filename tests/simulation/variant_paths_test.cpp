/*
 * Checks the helpers that locate the variant directory. read_simulation_text takes a zero-ended
 * printable text from a fixed field, and saved_dir_suffix takes the -saveddirsuffix= value from a
 * command line. derive_variant_directory builds the directory from a data root and reload folder,
 * or else from the local app data profile, a fixed chain of folders and the suffix. The tests
 * cover each outcome and its refusal of results over 259 characters. They also check that lengths
 * are counted in UTF-16 units, not UTF-8 bytes.
 */
#include "simulation/variant_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellix {
namespace {

// The buffer holds one byte more than the field limit for the zero, and the returned count must
// equal the length up to that zero, so an empty result also returns 0.
std::string text_of(const std::string& field, std::size_t available) {
  char out[simulation_text_field + 1];
  std::size_t n = read_simulation_text(reinterpret_cast<const unsigned char*>(field.data()), available, out);
  EXPECT_EQ(n, std::string(out).size());
  return out;
}

// With a 64-byte buffer, a value can keep at most 63 characters before the zero.
std::string suffix_of(const char* command_line) {
  char out[64];
  saved_dir_suffix(command_line, out);
  return out;
}

TEST(SimulationText, PrintableTextUpToItsZero) {
  // Space and tilde are the two ends of the accepted range, and the eight characters include both
  // ends and the path characters.
  const std::string printable(" ~Az09\\:", 8);
  const struct {
    std::string field;
    std::size_t available;
    std::string expected;
  } cases[] = {
      {std::string("D:\\Blam\\\0junk", 13), 256, "D:\\Blam\\"},
      {printable + std::string(1, '\0'), 256, printable},
      {std::string("\0abc", 4), 256, ""},
      {std::string("a\tb\0", 4), 256, ""},        // control character: the whole text counts as empty
      {std::string("a\x7f\0", 3), 256, ""},
      {std::string("caf\xe9\0", 5), 256, ""},
      {std::string(255, 'x') + std::string(1, '\0'), 256, std::string(255, 'x')},
      {std::string(256, 'x') + std::string(1, '\0'), 300, ""},  // no zero within 256 bytes
      {std::string("abcdef\0", 7), 4, ""},                      // the image ends before the zero
      {std::string("abc\0", 4), 4, "abc"},
  };
  // The text ends at the first zero. Any byte outside space to tilde (tab, 0x7f or a non-ASCII
  // byte) empties the whole result. 255 characters and a zero fit, but no zero within 256 bytes
  // empties it, and the zero must also fall within `available`.
  for (const auto& c : cases) EXPECT_EQ(text_of(c.field, c.available), c.expected) << c.field;
}

TEST(SavedDirSuffix, ValueUpToBlankQuoteOrEnd) {
  const struct {
    const char* command_line;
    std::string expected;
  } cases[] = {
      {"game.exe", ""},
      {nullptr, ""},
      {"game.exe -saveddirsuffix=B", "B"},
      {"game.exe -saveddirsuffix=Beta -log", "Beta"},
      {"game.exe -saveddirsuffix=Beta\t-log", "Beta"},
      {"\"game.exe\" \"-saveddirsuffix=\" -x", ""},
      {"game.exe \"-saveddirsuffix=Two\" -x", "Two"},
      {"game.exe -saveddirsuffix=", ""},
      {"game.exe -saveddirsuffix=A -saveddirsuffix=B", "A"},
      {"game.exe -SavedDirSuffix=A", ""},
      {"game.exe -saveddirsuffix=x-saveddirsuffix=y", "x-saveddirsuffix=y"},
  };
  // The value starts after the first lower-case -saveddirsuffix= and runs to a blank, tab, quote
  // or the end. A null line, an empty value or a key in other case gives "". A repeated key keeps
  // the first value, and a key inside the value is not searched again.
  for (const auto& c : cases) EXPECT_EQ(suffix_of(c.command_line), c.expected) << (c.command_line ? c.command_line : "null");
  // A 70-character value is cut to the 63 characters the 64-byte buffer holds.
  EXPECT_EQ(suffix_of(("game.exe -saveddirsuffix=" + std::string(70, 's') + " x").c_str()), std::string(63, 's'));
}

TEST(VariantDirectory, DerivedFromTheSimulationTextsOrTheProfile) {
  const std::string app = "C:\\Users\\me\\AppData\\Local";
  const struct {
    const char* data_root;
    const char* reload;
    const char* local_app_data;
    const char* command_line;
    std::string expected;
  } cases[] = {
      {"", "", app.c_str(), "game.exe", app + "\\Meteorite\\Saved\\BlamData\\HotReload\\"},
      {"", "", app.c_str(), "game.exe -saveddirsuffix=B", app + "\\Meteorite\\Saved_B\\BlamData\\HotReload\\"},
      {"", "", app.c_str(), "game.exe \"-saveddirsuffix=\"", app + "\\Meteorite\\Saved\\BlamData\\HotReload\\"},
      {"", "Variants", app.c_str(), "game.exe", app + "\\Meteorite\\Saved\\BlamData\\Variants\\"},
      {"D:\\Blam", "", nullptr, "game.exe -saveddirsuffix=B", "D:\\Blam\\HotReload\\"},
      {"D:\\Blam\\", "Reload", "", "game.exe", "D:\\Blam\\Reload\\"},
  };
  // A non-empty data root wins over the profile and suffix, joined to the reload folder, which
  // defaults to HotReload, with single backslashes between and at the end. Without a root, the
  // profile gets the fixed folders, with Saved_ plus the suffix in place of Saved when a suffix is
  // given.
  for (const auto& c : cases) {
    char out[260];
    ASSERT_EQ(derive_variant_directory(c.data_root, c.reload, c.local_app_data, c.command_line, out, sizeof out),
              variant_directory_outcome::formed)
        << c.data_root << "|" << c.reload;
    EXPECT_EQ(std::string(out), c.expected);
  }
}

TEST(VariantDirectory, NoDirectoryWithoutAUsableProfileOrRoom) {
  char out[260] = "untouched";
  using outcome = variant_directory_outcome;
  // With no data root, an absent or empty profile gives no_profile.
  EXPECT_EQ(derive_variant_directory("", "", nullptr, "game.exe", out, sizeof out), outcome::no_profile);
  EXPECT_EQ(derive_variant_directory("", "", "", "game.exe", out, sizeof out), outcome::no_profile);
  const std::string too_long(260, 'L');
  EXPECT_EQ(derive_variant_directory("", "", too_long.c_str(), "game.exe", out, sizeof out), outcome::too_long);
  // After a refusal the output holds an empty string, not its earlier contents.
  EXPECT_STREQ(out, "");

  // Results that would be cut are refused rather than handed on cut: the file would land elsewhere.
  const std::string long_root = "C:\\" + std::string(250, 'r');
  EXPECT_EQ(derive_variant_directory(long_root.c_str(), "", nullptr, "", out, sizeof out), outcome::too_long);
  const std::string app(230, 'a');  // with \Meteorite\Saved\BlamData\HotReload\ it is 266 characters
  EXPECT_EQ(derive_variant_directory("", "", app.c_str(), "", out, sizeof out), outcome::too_long);

  // Exactly 259 characters fit.
  const std::string root = "C:\\" + std::string(259 - 3 - 1 - 9 - 1, 'r');
  // The root is 3 + 245 = 248 characters; a backslash, HotReload and a closing backslash make 259,
  // and the zero fills the 260th byte.
  ASSERT_EQ(derive_variant_directory(root.c_str(), "", nullptr, "", out, sizeof out), outcome::formed);
  EXPECT_EQ(std::string(out).size(), 259u);
}

// Limits count characters as the platform does (UTF-16 units), not the bytes of their UTF-8.
TEST(VariantDirectory, LimitsCountCharactersNotBytes) {
  const std::string cyrillic = "\xd0\x96";      // Ж: two bytes, one character
  const std::string emoji = "\xf0\x9f\x8e\xae";  // 🎮: four bytes, two characters
  auto repeat = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  const struct {
    std::string local_app_data;
    variant_directory_outcome expected;
  } cases[] = {
      // 9 + 211 = 220 characters (431 bytes); with \Meteorite\Saved\BlamData\ 246, with HotReload\ 256.
      {"C:\\Users\\" + repeat(cyrillic, 211), variant_directory_outcome::formed},
      {"C:\\Users\\" + repeat(cyrillic, 214), variant_directory_outcome::formed},     // 259 with HotReload\ .
      {"C:\\Users\\" + repeat(cyrillic, 215), variant_directory_outcome::too_long},   // 260
      {"C:\\Users\\" + repeat(emoji, 107), variant_directory_outcome::formed},        // 214 characters
      {"C:\\Users\\" + repeat(emoji, 108), variant_directory_outcome::too_long},      // the pair's second unit counts
  };
  // An emoji counts as two units: 107 of them give 9 + 214 = 223 characters and 259 with the path,
  // the same as 214 Cyrillic letters, while 108 give 261.
  for (const auto& c : cases) {
    char out[1200] = "untouched";
    EXPECT_EQ(derive_variant_directory("", "", c.local_app_data.c_str(), "game.exe", out, sizeof out), c.expected)
        << c.local_app_data.size() << " bytes";
    // A refused result leaves an empty string, never a cut path.
    if (c.expected == variant_directory_outcome::formed) {
      EXPECT_EQ(std::string(out), c.local_app_data + "\\Meteorite\\Saved\\BlamData\\HotReload\\");
    } else {
      EXPECT_STREQ(out, "");
    }
  }
}

}  // namespace
}  // namespace quellix
