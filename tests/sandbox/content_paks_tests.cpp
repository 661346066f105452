// Pak mount and unmount in the stand-in game: paths handed to the engine's handlers, the
// delegate checks, the replies and the log; plus what every live-content handler answers
// without a request or in an unknown build.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sandbox/engine/content.h"
#include "sandbox/engine/entry_points.h"
#include "exports/handler_table.h"
#include "host/module.h"
#include "tests/sandbox/sandbox_test.h"

extern "C" int quellix_mount_paks(void*);
extern "C" int quellix_unmount_paks(void*);
extern "C" int quellix_scenario_add(void*);
extern "C" int quellix_scenario_place(void*);

namespace quellix {
namespace {

enum class via { file, memory };

struct handler {
  int (*run)(void*);
  const char* name;
  const char* request;
  const char* reply;
};
const handler mount{quellix_mount_paks, "quellix_mount_paks", "mount_request.txt", "mount_reply.txt"};
const handler unmount{quellix_unmount_paks, "quellix_unmount_paks", "unmount_request.txt", "unmount_reply.txt"};

std::string call(const handler& h, const std::string& request, via mode) {
  if (mode == via::memory) {
    return run_handler(*find_handler(h.name), request);
  }
  remove_file(beside_exe(h.reply));
  write_file(beside_exe(h.request), request);
  h.run(nullptr);
  return read_file(beside_exe(h.reply));
}

std::string log_text() { return read_text_file(beside_exe("map_registry.log")); }

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// As the C runtime prints a pointer: sixteen upper-case hexadecimal digits.
std::string pointer_text(const void* p) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

// The engine gives no reason for a refused pak; the module adds the file system's: the path's
// text, then the platform's words (Wine's or Windows'), then its code.
bool refused_because(const std::string& text, const std::string& head, const std::string& code,
                     const std::string& tail = "") {
  return text.rfind(head + ": ", 0) == 0 && text.size() >= code.size() + tail.size() &&
         text.compare(text.size() - code.size() - tail.size(), code.size() + tail.size(), code + tail) == 0;
}

void* handler_address(std::uint32_t sandbox_addresses::*field) {
  return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)) +
                                 sandbox_addresses_of(sandbox_build())->*field);
}

struct Paks : testing::TestWithParam<via> {
  std::string dir = beside_exe("paks_under_test\\");
  std::string a = dir + "a.pak", b = dir + "b.pak";
  std::size_t log_size = 0;

  void SetUp() override {
    ensure_started();
    CreateDirectoryA(dir.c_str(), nullptr);
    write_file(a, "pak a");
    write_file(b, "pak b");
    // Each pak with its container beside it, as a mod ships it.
    write_file(dir + "a.utoc", "");
    write_file(dir + "b.utoc", "");
    sandbox_forget_mounted_paks();
    sandbox_set_mount_delegate("bound");
    sandbox_set_unmount_delegate("bound");
    log_size = log_text().size();
  }
  void TearDown() override {
    sandbox_set_mount_delegate("bound");
    sandbox_set_unmount_delegate("bound");
    // Unmounted through the module, as a mod would: the module keeps what it mounted.
    call(unmount, a + "\n" + b + "\n", via::memory);
    sandbox_forget_mounted_paks();
    for (const handler* h : {&mount, &unmount}) {
      remove_file(beside_exe(h->request));
      remove_file(beside_exe(h->reply));
    }
    for (const std::string& file : {a, b, dir + "a.utoc", dir + "b.utoc"}) remove_file(file);
    RemoveDirectoryA(dir.c_str());
  }
  std::string new_log() {
    std::string text = log_text().substr(log_size);
    log_size += text.size();
    return text;
  }
  std::string run(const handler& h, const std::string& request) { return call(h, request, GetParam()); }
};

TEST_P(Paks, MountHandsEachPathToTheEngineAndCountsThem) {
  EXPECT_EQ(run(mount, a + "\r\n\n   \r\n" + b + "  \n"), "ok 2");
  EXPECT_EQ(sandbox_mounted_paks(), (std::vector<std::wstring>{wide(a), wide(b)}));
  EXPECT_EQ(new_log(), "mounted " + a + "\nmounted " + b + "\n");
  const sandbox_pak_call last = sandbox_last_pak_call();
  EXPECT_EQ(last.target, sandbox_pak_platform());
  EXPECT_EQ(last.path, wide(b));
  EXPECT_EQ(last.count, static_cast<std::int32_t>(b.size() + 1));
  EXPECT_EQ(last.capacity, 512);
  EXPECT_EQ(last.order, -1);
}

TEST_P(Paks, EmptyRequestsMountAndUnmountNothing) {
  for (const char* request : {"", "\n", " \r\n\r\n  "}) {
    const int calls = sandbox_last_pak_call().calls;
    EXPECT_EQ(run(mount, request), "ok 0");
    EXPECT_EQ(run(unmount, request), "ok 0 0");
    EXPECT_EQ(sandbox_last_pak_call().calls, calls);
  }
  EXPECT_EQ(new_log(), "");
}

TEST_P(Paks, TheFirstRefusalEndsTheMount) {
  const std::string missing = dir + "missing.pak";
  EXPECT_TRUE(refused_because(run(mount, a + "\n" + missing + "\n" + b + "\n"), "error the engine refused " + missing,
                              "(error 2)"));
  EXPECT_EQ(sandbox_mounted_paks(), (std::vector<std::wstring>{wide(a)}));
  const std::string log = new_log();
  EXPECT_EQ(log.substr(0, a.size() + 9), "mounted " + a + "\n");
  EXPECT_TRUE(refused_because(log.substr(a.size() + 9), "mount: the engine refused " + missing, "(error 2)",
                              " (1 mounted first)\n"))
      << log;
  // A trailing tab is part of the path the engine gets, and no name holds one.
  EXPECT_TRUE(refused_because(run(mount, b + "\t\n"), "error the engine refused " + b + "\t", "(error 123)"));
  EXPECT_EQ(sandbox_last_pak_call().path, wide(b + "\t"));
}

TEST_P(Paks, PathsOutsideLatinOneArriveWholeInTheReplyAndTheLog) {
  // Cyrillic, CJK and a character outside the Basic Multilingual Plane (U+1F600, a surrogate
  // pair in UTF-16), each refused by the engine because no such file exists.
  for (const std::string name : {"\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", "\xE6\x97\xA5\xE6\x9C\xAC-tail",
                                 "\xF0\x9F\x98\x80-smile"}) {
    const std::string missing = dir + name + ".pak";
    EXPECT_TRUE(refused_because(run(mount, missing + "\n"), "error the engine refused " + missing, "(error 2)"));
    EXPECT_TRUE(refused_because(new_log(), "mount: the engine refused " + missing, "(error 2)", " (0 mounted first)\n"));
  }
}

TEST_P(Paks, UnmountReportsEveryPathAndCountsWhatWasMounted) {
  ASSERT_EQ(run(mount, a + "\n"), "ok 1");
  new_log();
  EXPECT_EQ(run(unmount, a + "\r\n" + b + "\n" + a + "\n"), "ok 1 3");
  EXPECT_EQ(new_log(), "unmount " + a + ": unmounted\nunmount " + b + ": was not mounted\nunmount " + a +
                           ": was not mounted\n");
  EXPECT_TRUE(sandbox_mounted_paks().empty());
}

// A line is a path whole or not at all: no piece of a line longer than the engine's string
// reaches the engine, and text that is not UTF-8 or holds a zero byte is refused, each with a
// line that says which line and why.
TEST_P(Paks, LinesTheEngineCannotTakeAreRefusedWholeWithALine) {
  const std::string long_line(600, 'x');
  const std::string huge_line(5000, 'y');
  const std::string longest = dir + std::string(511 - dir.size() - 4, 'L') + ".pak";
  // 511 characters that take more bytes than that in UTF-8 fit; one more character does not.
  std::string cyrillic = dir;
  while (cyrillic.size() - dir.size() < 2 * (511 - dir.size() - 4)) cyrillic += "\xD0\x96";
  cyrillic += ".pak";
  const int calls = sandbox_last_pak_call().calls;
  EXPECT_EQ(run(unmount, long_line + "\n\xff\xfe\n" + huge_line + "\n" + std::string("a\0b", 3) + "\n"), "ok 0 4");
  EXPECT_EQ(sandbox_last_pak_call().calls, calls) << "no piece of a line reached the engine";
  EXPECT_EQ(new_log(),
            "unmount: line 1 is 600 characters long; a pak path holds at most 511 characters; not unmounted\n"
            "unmount: line 2 is not UTF-8 text; not unmounted\n"
            "unmount: line 3 is 5000 bytes long; a pak path holds at most 511 characters; not unmounted\n"
            "unmount: line 4 holds a zero byte; a pak path cannot; not unmounted\n");
  // A line of filler before a mounted pak's path is no path of that pak.
  ASSERT_EQ(run(mount, a + "\n"), "ok 1");
  new_log();
  EXPECT_EQ(run(unmount, std::string(511, 'f') + a + "\n"), "ok 0 1");
  EXPECT_EQ(sandbox_mounted_paks().size(), 1u);
  new_log();
  // The mount stops at such a line, as at a path the engine refuses.
  EXPECT_EQ(run(mount, b + "\n" + huge_line + "\n" + a + "\n"),
            "error line 2 is 5000 bytes long; a pak path holds at most 511 characters");
  EXPECT_EQ(new_log(), "mounted " + b + "\nmount: line 2 is 5000 bytes long; a pak path holds at most 511 characters "
                       "(1 mounted first)\n");
  EXPECT_EQ(run(mount, "\xc3\x28\n"), "error line 1 is not UTF-8 text");
  EXPECT_TRUE(refused_because(run(mount, longest + "\n"), "error the engine refused " + longest, "(error 2)"))
      << "the longest path reaches the engine";
  EXPECT_EQ(sandbox_last_pak_call().path.size(), 511u);
  new_log();
  EXPECT_TRUE(refused_because(run(mount, cyrillic + "\n"), "error the engine refused " + cyrillic, "(error 2)"));
  EXPECT_EQ(run(mount, cyrillic + "x\n"),
            "error line 1 is 512 characters long; a pak path holds at most 511 characters");
}

TEST_P(Paks, DelegatesNotBoundToTheHandlerStopBeforeTheEngineIsCalled) {
  struct {
    const handler* h;
    bool (*set)(const std::string&);
    const char* state;
    std::string error;
    std::string logged;
  } cases[] = {
      {&mount, sandbox_set_mount_delegate, "unbound", "MountPak is not bound", ""},
      {&mount, sandbox_set_mount_delegate, "other",
       "MountPak is bound to " + pointer_text(handler_address(&sandbox_addresses::unmount_pak_handler)) +
           " (expected " + pointer_text(handler_address(&sandbox_addresses::mount_pak_handler)) + ")",
       ""},
      {&mount, sandbox_set_mount_delegate, "no-object",
       "MountPak is bound to " + pointer_text(handler_address(&sandbox_addresses::mount_pak_handler)) +
           " (expected " + pointer_text(handler_address(&sandbox_addresses::mount_pak_handler)) + ") without an object",
       ""},
      {&unmount, sandbox_set_unmount_delegate, "unbound", "UnmountPak is not bound", ""},
      {&unmount, sandbox_set_unmount_delegate, "other",
       "UnmountPak is bound to " + pointer_text(handler_address(&sandbox_addresses::mount_pak_handler)) +
           " (expected " + pointer_text(handler_address(&sandbox_addresses::unmount_pak_handler)) + ")",
       ""},
      {&unmount, sandbox_set_unmount_delegate, "no-object",
       "UnmountPak is bound to " + pointer_text(handler_address(&sandbox_addresses::unmount_pak_handler)) +
           " (expected " + pointer_text(handler_address(&sandbox_addresses::unmount_pak_handler)) + ") without an object",
       ""},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.set(c.state));
    const int calls = sandbox_last_pak_call().calls;
    EXPECT_EQ(run(*c.h, "\n" + a + "\n" + b + "\n"), "error " + c.error) << c.state;
    EXPECT_EQ(sandbox_last_pak_call().calls, calls) << c.state;
    EXPECT_TRUE(sandbox_mounted_paks().empty()) << c.state;
    // Either says how many went first.
    EXPECT_EQ(new_log(), c.h == &mount ? "mount: " + c.error + " (0 mounted first)\n"
                                       : "unmount: " + c.error + " (0 unmounted first)\n")
        << c.state;
    ASSERT_TRUE(c.set("bound"));
  }
  // A delegate bound late is found on the next call.
  EXPECT_EQ(run(mount, a + "\n"), "ok 1");
}

INSTANTIATE_TEST_SUITE_P(Requests, Paks, testing::Values(via::file, via::memory),
                         [](const testing::TestParamInfo<via>& info) {
                           return info.param == via::file ? "FromFile" : "FromMemory";
                         });

struct every_handler {
  int (*run)(void*);
  const char* request;
  const char* reply;
  const char* no_request;
  const char* unknown_build;
};
const every_handler handlers[] = {
    {quellix_mount_paks, "mount_request.txt", "mount_reply.txt", "error no mount_request.txt",
     "error this game build is not one QUELLIX knows; maps cannot be mounted live"},
    {quellix_unmount_paks, "unmount_request.txt", "unmount_reply.txt", "error no unmount_request.txt",
     "error this game build is not one QUELLIX knows"},
    {quellix_scenario_add, "scenario_request.txt", "scenario_reply.txt", "error no scenario_request.txt",
     "error this game build is not one QUELLIX knows"},
    {quellix_scenario_place, "place_request.txt", "place_reply.txt", "error no place_request.txt",
     "error this game build is not one QUELLIX knows"},
};

TEST(LiveContent, WithoutARequestEveryHandlerSaysSo) {
  ensure_started();
  for (const auto& h : handlers) {
    remove_file(beside_exe(h.request));
    remove_file(beside_exe(h.reply));
    h.run(nullptr);
    EXPECT_EQ(read_file(beside_exe(h.reply)), h.no_request);
    remove_file(beside_exe(h.reply));
  }
}

SANDBOX_CHILD(content_unknown_build) {
  for (const auto& h : handlers) {
    write_file(beside_exe(h.request), "1 2 NEW1 B40\n");
    h.run(nullptr);
    const std::string reply = read_file(beside_exe(h.reply));
    if (reply != h.unknown_build) {
      std::printf("%s: %s\n", h.reply, reply.c_str());
      return 1;
    }
    remove_file(beside_exe(h.request));
    remove_file(beside_exe(h.reply));
  }
  return 0;
}

TEST(LiveContent, AnUnknownBuildIsRefusedBeforeAnyEngineAddress) {
  const child_result child = run_child("content_unknown_build", "unknown");
  EXPECT_EQ(child.status, 0) << child.output;
}

}  // namespace
}  // namespace quellix
