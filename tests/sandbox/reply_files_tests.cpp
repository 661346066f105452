/*
 * Tests reading the request file and writing the reply file beside the executable. Each test
 * starts with both files removed, so the first read finds the request missing. pattern() builds
 * byte strings of any size with a NUL at every seventh byte, so sizes around 4096 and far beyond
 * check that reads come back whole and byte-exact.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/module.h"
#include "host/reply_files.h"
#include "tests/sandbox/sandbox_test.h"

namespace quellix {
namespace {

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // For i = 0, 7 and 14 the byte is 0; i = 1 gives 'b', and so does i = 27, since 27 % 26 = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 7 == 0 ? 0 : 'a' + i % 26);
  return bytes;
}

struct ReplyFilesTest : testing::Test {
  void SetUp() override {
    ensure_started();
    for (const char* name : {"world_request.txt", "world_reply.txt"}) remove_file(beside_exe(name));
  }
};

TEST_F(ReplyFilesTest, TheRequestIsReadWholeAsBytes) {
  std::string text = "left over";
  // The text starts non-empty, so the later equal checks show that a read replaces it rather than
  // appending.
  EXPECT_FALSE(read_request_file("world_request.txt", text));
  // Sixteen bytes with CR LF, an embedded NUL and bytes after it, so the read must be neither
  // text-mode nor stopped at the NUL.
  const std::string request("Arena\r\nB40\n\0tail", 16);
  write_file(beside_exe("world_request.txt"), request);
  ASSERT_TRUE(read_request_file("world_request.txt", text));
  EXPECT_EQ(text, request);
  for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 16383u, 400000u}) {
    write_file(beside_exe("world_request.txt"), pattern(size));
    ASSERT_TRUE(read_request_file("world_request.txt", text)) << size;
    EXPECT_EQ(text, pattern(size)) << size;
  }
}

TEST_F(ReplyFilesTest, AReplyReplacesThePreviousOneWhateverItsSize) {
  write_reply_file("world_reply.txt", "ok\nfirst 1\nsecond 0\n");
  // A shorter reply after a longer one must leave only the new text, with nothing of the first
  // behind it.
  write_reply_file("world_reply.txt", "error no world_request.txt");
  EXPECT_EQ(read_file(beside_exe("world_reply.txt")), "error no world_request.txt");
  const std::string long_reply(400000, 'r');
  write_reply_file("world_reply.txt", long_reply);
  EXPECT_EQ(read_file(beside_exe("world_reply.txt")), long_reply);
}

TEST_F(ReplyFilesTest, NamesTooLongForAPathAreNeitherReadNorWritten) {
  // 300 characters, more than a Windows path may hold.
  const std::string name(300, 'n');
  std::string text;
  EXPECT_FALSE(read_request_file(name.c_str(), text));
  write_reply_file(name.c_str(), "ok");  // dropped, nothing overruns
  EXPECT_FALSE(file_exists(beside_exe(name.c_str())));
}

}  // namespace
}  // namespace quellix
