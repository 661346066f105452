// Each handler of the table driven from a request text to its reply text, with no file and no
// Lua in between, on a known and an unknown build. A fresh process for each build: the module
// keeps the selected build and the open registry for the life of the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "exports/handler_table.h"
#include "tests/sandbox/sandbox_test.h"

namespace quellix {
namespace {

struct handler_case {
  const char* handler;
  const char* request;
  const char* reply;  // the reply, or its start when it ends in "..."; "A|B": either
};

bool matches(const std::string& reply, std::string wanted) {
  const bool prefix = wanted.size() >= 3 && wanted.compare(wanted.size() - 3, 3, "...") == 0;
  if (prefix) wanted.resize(wanted.size() - 3);
  return prefix ? reply.compare(0, wanted.size(), wanted) == 0 : reply == wanted;
}

// What the steam build answers before the registry is open, with nothing staged or mounted.
const handler_case known_build[] = {
    {"quellix_worlds_known", "MainMenu\n", "error the world index is not open"},
    {"quellix_mount_paks", "", "ok 0"},
    {"quellix_mount_paks", "\n \r\n", "ok 0"},
    {"quellix_unmount_paks", "", "ok 0 0"},
    {"quellix_scenario_add", "", "error a malformed scenario_request.txt"},
    {"quellix_scenario_add", "1 0 Q10 B40", "error a malformed scenario_request.txt"},
    {"quellix_scenario_add", "10 10 q10 B40", "error not a map code"},
    {"quellix_scenario_place", "", "error a malformed place_request.txt"},
    {"quellix_scenario_place", "10 TOOLONGCODE", "error not a map code"},
    {"quellix_scenario_remove", "", "error a malformed remove_request.txt"},
    {"quellix_status", "", "ok\nbuild known 8a03f777 Steam CU4\n..."},
    // The process's profile is the game folder's, where an earlier test may have staged one.
    {"quellix_unstage", "", "error nothing is staged|ok unstaged"},
};

// An unknown build: the engine's handlers refuse before their request is read.
const handler_case unknown_build[] = {
    {"quellix_worlds_known", "", "error the world index is not open"},
    {"quellix_mount_paks", "a.pak", "error this game build is not one QUELLIX knows; maps cannot be mounted live"},
    {"quellix_unmount_paks", "a.pak", "error this game build is not one QUELLIX knows"},
    {"quellix_scenario_add", "10 10 Q10 B40", "error this game build is not one QUELLIX knows"},
    {"quellix_scenario_place", "10 Q10 1", "error this game build is not one QUELLIX knows"},
    {"quellix_scenario_remove", "10 10 Q10", "error this game build is not one QUELLIX knows"},
    {"quellix_status", "", "ok\nbuild unknown ..."},
    {"quellix_unstage", "", "error nothing is staged|ok unstaged"},
};

template <std::size_t N>
int run_cases(const handler_case (&cases)[N]) {
  int faults = 0;
  for (const handler_case& c : cases) {
    const handler_row* row = find_handler(c.handler);
    if (!row) {
      std::printf("no handler %s\n", c.handler);
      ++faults;
      continue;
    }
    const std::string reply = run_handler(*row, c.request);
    const std::string wanted = c.reply;
    const std::size_t bar = wanted.find('|');
    const bool ok = bar == std::string::npos ? matches(reply, wanted)
                                             : matches(reply, wanted.substr(0, bar)) || matches(reply, wanted.substr(bar + 1));
    if (!ok) {
      std::printf("%s \"%s\": \"%s\", not \"%s\"\n", c.handler, c.request, reply.c_str(), c.reply);
      ++faults;
    }
  }
  return faults;
}

SANDBOX_CHILD(handlers_known_build) { return run_cases(known_build); }
SANDBOX_CHILD(handlers_unknown_build) { return run_cases(unknown_build); }

TEST(Handlers, FromRequestTextToReplyText) {
  for (const char* build : {"steam", "unknown"}) {
    const std::string child_name = std::string("handlers_") + (std::string(build) == "steam" ? "known" : "unknown") + "_build";
    const child_result child = run_child(child_name.c_str(), build);
    EXPECT_EQ(child.status, 0) << build << ":\n" << child.output;
  }
}

TEST(Handlers, EveryNameOfTheTableAndNoOther) {
  for (const char* name : {"quellix_worlds_known", "quellix_mount_paks", "quellix_unmount_paks", "quellix_scenario_add",
                           "quellix_scenario_place", "quellix_scenario_remove", "quellix_status", "quellix_unstage"}) {
    EXPECT_NE(find_handler(name), nullptr) << name;
  }
  for (const char* name : {"", "quellix_status2", "quellix_statu", "QUELLIX_STATUS", "quellix_map_call"}) {
    EXPECT_EQ(find_handler(name), nullptr) << name;
  }
  EXPECT_EQ(find_handler(std::string("quellix_status\0x", 16)), nullptr);
}

}  // namespace
}  // namespace quellix
