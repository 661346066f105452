/*
 * Tests the request and reply channel the handlers use. In file mode a request is read as raw
 * bytes from a file beside the executable, and a reply replaces that file. Between `channel_begin`
 * and `channel_end`, only the named request is served from the bytes passed in. Any reply is
 * captured in memory and handed back by `channel_end` with its length, and no file is written.
 * SetUp clears the request files so each test starts without them. TearDown ends memory mode if a
 * test left it on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bridge/channel.h"
#include "bridge/module.h"
#include "sandbox_test.h"

namespace {

// Reads the stream to its end in 1024-byte chunks and closes it, so callers must not close it
// again.
std::string read_all(std::FILE* stream) {
  std::string bytes;
  char buffer[1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, n);
  std::fclose(stream);
  return bytes;
}

// Puts a zero byte at every index that is a multiple of seven, so embedded zeros are tested; other
// bytes are letters, e.g. index 1 gives 'b' and index 7 gives '\0'.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 7 == 0 ? 0 : 'a' + i % 26);
  return bytes;
}

struct ChannelTest : testing::Test {
  void SetUp() override {
    ensure_started();
    for (const char* name : {"world_request.txt", "world_reply.txt", "mount_request.txt"}) remove_file(beside_exe(name));
  }
  void TearDown() override {
    // Ends memory mode only when it is still on, so a failed assertion in the middle of a test
    // cannot leak it into the next test.
    if (channel_in_memory()) channel_end(nullptr);
  }
};

TEST_F(ChannelTest, FileModeReadsTheRequestAsBytes) {
  EXPECT_EQ(open_request("world_request.txt"), nullptr);
  // The length 16 keeps the zero byte and the bytes after it, which a C-string constructor would
  // cut off.
  const std::string request("Arena\r\nB40\n\0tail", 16);
  write_file(beside_exe("world_request.txt"), request);
  std::FILE* stream = open_request("world_request.txt");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all(stream), request);
}

TEST_F(ChannelTest, FileModeReplyReplacesThePreviousOne) {
  write_reply("world_reply.txt", "ok\nfirst 1\nsecond 0\n");
  // The second write must replace the first, not add to it.
  write_reply("world_reply.txt", "error no world_request.txt");
  EXPECT_EQ(read_file(beside_exe("world_reply.txt")), "error no world_request.txt");
}

TEST_F(ChannelTest, MemoryModeServesTheWholeRequest) {
  // The file holds other text, so a match below proves the request came from memory.
  write_file(beside_exe("world_request.txt"), "from the file");
  for (std::size_t size : {0u, 1u, 159u, 4096u, 16383u}) {
    const std::string request = pattern(size);
    channel_begin("world_request.txt", request.data(), request.size());
    std::FILE* stream = open_request("world_request.txt");
    ASSERT_NE(stream, nullptr) << size;
    EXPECT_EQ(read_all(stream), request) << size;
    // Another handler's request name is still read from its file.
    std::FILE* other = open_request("mount_request.txt");
    if (other) std::fclose(other);
    EXPECT_EQ(other, nullptr);
    // With no reply written, `channel_end` gives null.
    EXPECT_EQ(channel_end(nullptr), nullptr);  // no reply was written
  }
}

TEST_F(ChannelTest, MemoryModeKeepsCarriageReturnsAndZeroBytes) {
  const std::string request("a\r\nb\0c\r\n", 8);
  channel_begin("world_request.txt", request.data(), request.size());
  std::FILE* stream = open_request("world_request.txt");
  ASSERT_NE(stream, nullptr);
  char line[16];
  // `fgets` stops after the first newline, so getting "a\r\n" shows the carriage return was not
  // dropped.
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "a\r\n");
  std::fclose(stream);
  channel_end(nullptr);
}

// The reply is captured whole, however long (a world query answers every line it is asked).
TEST_F(ChannelTest, MemoryModeCapturesTheWholeReplyAndTouchesNoFile) {
  struct {
    std::size_t size;
    std::size_t kept;
  } cases[] = {{0, 0}, {5, 5}, {32767, 32767}, {32768, 32768}, {400000, 400000}, {7, 7}};
  for (auto c : cases) {
    std::string reply(c.size, 'r');
    channel_begin("world_request.txt", "", 0);
    // Only the last reply is kept, whatever name it was written under.
    write_reply("world_reply.txt", "first");
    write_reply("any_other_name.txt", reply.c_str());
    // Set to 99 so that a length left unwritten would show.
    std::size_t length = 99;
    const char* captured = channel_end(&length);
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(length, c.kept);
    EXPECT_EQ(std::string(captured), reply.substr(0, c.kept));
  }
  // No case created a reply file under either name.
  EXPECT_FALSE(file_exists(beside_exe("world_reply.txt")));
  EXPECT_FALSE(file_exists(beside_exe("any_other_name.txt")));
  EXPECT_FALSE(channel_in_memory());
}

TEST_F(ChannelTest, NamesTooLongForThePathBufferAreNeitherReadNorWritten) {
  const std::string name(300, 'n');
  EXPECT_EQ(open_request(name.c_str()), nullptr);
  write_reply(name.c_str(), "ok");  // dropped, nothing overruns
  SUCCEED();
}

}  // namespace
