#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "exports/lua_bridge.h"
#include "lua.hpp"
#include "tests/sandbox/sandbox_test.h"

extern "C" int quellix_map_call(void*);
extern "C" int quellix_megalo_variant_hex(void*);

namespace quellix {
namespace {

struct LuaBridge : testing::Test {
  lua_State* L = luaL_newstate();
  ~LuaBridge() override { lua_close(L); }
};

TEST_F(LuaBridge, ASecondHandlerCallWhileOneRunsGetsNilAndWhy) {
  // As when a handler's engine call fires a script hook that calls again on the same thread.
  map_call_handler_running = true;
  lua_pushstring(L, "quellix_worlds_known");
  lua_pushstring(L, "");
  EXPECT_EQ(quellix_map_call(L), 2);
  EXPECT_TRUE(map_call_handler_running);  // the running call is left as it was
  map_call_handler_running = false;
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_TRUE(lua_isnil(L, 1));
  EXPECT_STREQ(lua_tostring(L, 2), "quellix_worlds_known was called while another handler call runs");
}

TEST_F(LuaBridge, FurtherArgumentsStayOnTheStack) {
  lua_pushstring(L, "quellix_worlds_known");
  lua_pushstring(L, "");
  lua_pushstring(L, "third");
  EXPECT_EQ(quellix_map_call(L), 1);
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_STREQ(lua_tostring(L, 1), "third");
  EXPECT_TRUE(lua_isstring(L, 2));  // the handler's reply
  EXPECT_FALSE(map_call_handler_running);
}

// A process without UE4SS.dll: the module, loaded by rundll32, is asked for a map call. It
// answers nothing, and its log says why.
TEST(LuaBridgeHost, WithoutUE4SSTheLogSaysWhyNothingIsAnswered) {
  const std::string log = beside_exe("map_registry.log");
  const std::size_t before = read_text_file(log).size();
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, sizeof system);
  const child_result result = run_process("\"" + std::string(system) + "\\rundll32.exe\" \"" +
                                          beside_exe("quellix_map_registry.dll") + "\",quellix_map_call");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(read_text_file(log).substr(before),
            "lua bridge: UE4SS.dll is not loaded; quellix_map_call and quellix_megalo_variant_hex answer nothing\n");
}

TEST_F(LuaBridge, AnUnknownHandlerIsNamedInTheLog) {
  const std::string log = beside_exe("map_registry.log");
  const std::size_t before = read_text_file(log).size();
  lua_pushstring(L, "quellix_world_known");
  lua_pushstring(L, "");
  EXPECT_EQ(quellix_map_call(L), 2);
  EXPECT_TRUE(lua_isnil(L, -2));
  EXPECT_STREQ(lua_tostring(L, -1), "no handler named quellix_world_known");
  EXPECT_EQ(read_text_file(log).substr(before), "map call: no handler named quellix_world_known\n");
}

TEST_F(LuaBridge, ANullStateGivesNoValue) {
  EXPECT_EQ(quellix_map_call(nullptr), 0);
  EXPECT_EQ(quellix_megalo_variant_hex(nullptr), 0);
}

}  // namespace
}  // namespace quellix
