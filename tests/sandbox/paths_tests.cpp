// The tools on Windows take a folder of any name, whatever the code page the process runs in.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/registry/utoc_writer.h"
#include "tests/simulation/data/sample_variants.h"
#include "base/platform_path.h"
#include "tests/sandbox/sandbox_test.h"

namespace quellix {
namespace {

using quellix::test::container_with;

void write_container(const std::string& path, const std::vector<std::string>& files) {
  auto bytes = container_with(files).encode();
  std::FILE* file = open_path(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(ToolPaths, QuellixWorldsReadsAFolderOutsideTheCodePage) {
  if (!file_exists(beside_exe("quellix-worlds.exe"))) GTEST_SKIP() << "quellix-worlds.exe is not beside the tests";
  const std::string folder = beside_exe("\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0 \xe8\xa1\xa8\xe3\x82\xbd \xf0\x9f\x8e\xae");  // Карта 表ソ 🎮
  ASSERT_TRUE(CreateDirectoryW(platform_path(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::string container = "\xd0\x9c\xd0\xbe\xd0\xb4_\xe8\xa1\xa8.utoc";  // Мод_表.utoc
  write_container(folder + "\\" + container, {"Maps/Paths/PathsArena.umap"});
  // A folder that holds a container's name cannot be read: the tool names it with the reason.
  ASSERT_TRUE(CreateDirectoryW(platform_path(folder + "\\Folder.utoc").c_str(), nullptr) ||
              GetLastError() == ERROR_ALREADY_EXISTS);
  child_result tool = run_process("\"" + beside_exe("quellix-worlds.exe") + "\" \"" + folder + "\"");
  std::string printed;
  for (char c : tool.output) {
    if (c != '\r') printed += c;
  }
  EXPECT_EQ(tool.status, 0) << printed;
  EXPECT_NE(printed.find("PathsArena\t/Game/Maps/Paths/PathsArena\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(container + ": 1 world(s) indexed\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Folder.utoc: not read: Access denied. (error 5)\n"), std::string::npos) << printed;
}

// Every spelling of the pak folder gives the one table, and a container named as a device is
// left unread with the reason instead of being opened as the device.
TEST(ToolPaths, QuellixWorldsTakesEverySpellingOfAFolderAndNoDevice) {
  if (!file_exists(beside_exe("quellix-worlds.exe"))) GTEST_SKIP() << "quellix-worlds.exe is not beside the tests";
  const std::string folder = beside_exe("Spelled");
  ASSERT_TRUE(CreateDirectoryW(platform_path(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  write_container(folder + "\\Game.utoc", {"Maps/Spelled/SpelledArena.umap"});
  for (const char* device : {"COM1.utoc", "aux.utoc", "NUL.utoc", "lpt2.utoc"}) {
    write_container(folder + "\\" + device, {"Maps/Device/Device.umap"});  // the file of that name
  }
  std::string slashed = folder;
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  std::string upper = folder;
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  const std::string spellings[] = {
      folder, "\\\\?\\" + folder, "\\\\.\\" + folder, folder + ".", folder + "\\..\\Spelled\\.", slashed, upper,
      folder + "\\\\",  // doubled before the closing quote, as the command line wants a trailing backslash
  };
  for (const std::string& spelling : spellings) {
    child_result tool = run_process("\"" + beside_exe("quellix-worlds.exe") + "\" \"" + spelling + "\"");
    std::string printed;
    for (char c : tool.output) {
      if (c != '\r') printed += c;
    }
    EXPECT_EQ(tool.status, 0) << spelling << "\n" << printed;
    EXPECT_NE(printed.find("SpelledArena\t/Game/Maps/Spelled/SpelledArena\n"), std::string::npos) << spelling << "\n" << printed;
    EXPECT_EQ(printed.find("/Game/Maps/Device/Device"), std::string::npos) << spelling << "\n" << printed;
    EXPECT_NE(printed.find("COM1.utoc: not read: its name is a reserved device name"), std::string::npos)
        << spelling << "\n" << printed;
    EXPECT_NE(printed.find("5 container(s) scanned, 1 world(s) known\n"), std::string::npos) << spelling << "\n" << printed;
  }
}

TEST(ToolPaths, QuellixVariantChecksAFileOutsideTheCodePage) {
  if (!file_exists(beside_exe("quellix-variant.exe"))) GTEST_SKIP() << "quellix-variant.exe is not beside the tests";
  const std::string folder = beside_exe("\xd0\x92\xd0\xb0\xd1\x80\xd0\xb8\xd0\xb0\xd0\xbd\xd1\x82\xd1\x8b \xe8\xa1\xa8");  // Варианты 表
  ASSERT_TRUE(CreateDirectoryW(platform_path(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::string variant = folder + "\\\xe3\x82\xbd \xf0\x9f\x8e\xae.mglo";  // ソ 🎮.mglo
  std::FILE* file = open_path(variant.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(sample_variant_smallest, 1, sizeof sample_variant_smallest, file);
  std::fclose(file);
  child_result tool = run_process("\"" + beside_exe("quellix-variant.exe") + "\" check \"" + variant + "\"");
  std::string printed;
  for (char c : tool.output) {
    if (c != '\r') printed += c;
  }
  EXPECT_EQ(tool.status, 0) << printed;
  EXPECT_EQ(printed, variant + ": valid\n");
}

}  // namespace
}  // namespace quellix
