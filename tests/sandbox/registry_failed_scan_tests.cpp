// A scan that cannot hold its table whole (memory runs out where it notes a container it has
// walked): the live table stays and lookups go on answering from it, the status says which
// table failed, the library calls the mod back with nil and the reason, and the next good scan
// publishes the table. The failure is made by this program's own scan_allocation_point; the
// module's does nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/module.h"
#include "lua.hpp"
#include "registry/scan_faults.h"
#include "registry/worlds.h"
#include "tests/registry/utoc_writer.h"
#include "tests/sandbox/index_wait.h"
#include "tests/sandbox/sandbox_test.h"

extern "C" {
int quellix_map_call(void*);
int quellix_megalo_variant_hex(void*);
int quellix_megalo_on(void*);
int quellix_forge_on(void*);
int quellix_megalo_off(void*);
int quellix_team_armor_on(void*);
int quellix_team_armor_off(void*);
}

namespace quellix {
namespace {

std::atomic<bool> scans_run_out{false};

}  // namespace

void scan_allocation_point() {
  if (scans_run_out) throw std::bad_alloc();
}

namespace {

void write_container(const std::string& name, const std::vector<std::string>& files) {
  auto bytes = quellix::test::container_with(files).encode();
  write_file(paks_dir() + std::string(name), std::string(bytes.begin(), bytes.end()));
}

bool known(const wchar_t* name) { return world_known(name); }

// The library as a mod has it, over the module's exports as globals. Without the loader's
// game-thread queue its callbacks come before its calls return. With `scans_first`, the open and
// rescan exports return only once the scan they asked for is over, as when the index worker runs
// before the thread that asked reads the status.
struct library {
  lua_State* L = luaL_newstate();

  explicit library(bool scans_first) {
    luaL_openlibs(L);
    const std::pair<const char*, int (*)(void*)> exports[] = {
        {"quellix_map_call", quellix_map_call},
        {"quellix_megalo_variant_hex", quellix_megalo_variant_hex},
        {"quellix_map_registry_open", quellix_map_registry_open},
        {"quellix_map_registry_rescan", quellix_map_registry_rescan},
        {"quellix_megalo_on", quellix_megalo_on},
        {"quellix_forge_on", quellix_forge_on},
        {"quellix_megalo_off", quellix_megalo_off},
        {"quellix_team_armor_on", quellix_team_armor_on},
        {"quellix_team_armor_off", quellix_team_armor_off},
    };
    for (const auto& [name, function] : exports) {
      lua_pushcfunction(L, reinterpret_cast<lua_CFunction>(function));
      lua_setglobal(L, name);
    }
    if (scans_first) {
      run(R"lua(
        local function settled(export)
          return function(...)
            local results = table.pack(export(...))
            repeat until not quellix_map_call("quellix_status", "registry"):find(" indexing ", 1, true)
            return table.unpack(results, 1, results.n)
          end
        end
        quellix_map_registry_open = settled(quellix_map_registry_open)
        quellix_map_registry_rescan = settled(quellix_map_registry_rescan))lua");
    }
    // No DLL to load: the exports are the globals above.
    run("package.loadlib = nil; q = dofile(...)", beside_exe("quellix.lua"));
  }
  ~library() { lua_close(L); }

  // Runs a chunk (given one text argument); its string result, or "error: " and the message.
  std::string run(const char* chunk, const std::string& argument = "") {
    if (luaL_loadstring(L, chunk) != LUA_OK) return std::string("error: ") + lua_tostring(L, -1);
    lua_pushstring(L, argument.c_str());
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      std::string message = std::string("error: ") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return message;
    }
    std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return result;
  }

  // Calls q.<what>(done) and gives what done received, as "RESULT|REASON".
  std::string called_back(const char* what) {
    return run(R"lua(
      local got
      local returned, err = q[...](function(...) got = table.pack(...) end)
      if not got then return "no callback (returned " .. tostring(returned) .. ", " .. tostring(err) .. ")" end
      return tostring(got[1]) .. "|" .. tostring(got[2]))lua",
               what);
  }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

#define CHILD_CHECK(condition)                                                                    \
  do {                                                                                            \
    if (!(condition)) {                                                                           \
      std::printf("%s:%d: %s\nstatus: %s\nlog:\n%s\n", __FILE__, __LINE__, #condition,            \
                  registry_status_line().c_str(), read_text_file(beside_exe("map_registry.log")).c_str()); \
      return 1;                                                                                   \
    }                                                                                             \
  } while (0)

const std::string no_table = "nil|the worlds could not be indexed (the previous table stays; see map_registry.log)";


static int failed_scans_keep_the_table(bool scans_first) {
  ensure_started();
  // The pak folder as this test lays it out: other tests leave containers there.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(paks_dir()) + "*.utoc").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do remove_file(std::string(paks_dir()) + found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
  }
  write_container("a.utoc", {"Maps/Arena.umap"});
  library mod(scans_first);

  // The open's own scan fails: no table yet, and the open's callback says so.
  scans_run_out = true;
  std::string got = mod.called_back("open");
  scans_run_out = false;
  CHILD_CHECK(got == no_table);
  CHILD_CHECK(index_open && table_published() == 0 && table_failed() == table_requested());
  CHILD_CHECK(!known(L"Arena"));
  CHILD_CHECK(mod.called_back("rescan") == "true|nil");
  CHILD_CHECK(known(L"Arena"));

  // A rescan that fails keeps the live table: lookups answer from it, the new container waits.
  write_container("b.utoc", {"Maps/Ridge.umap"});
  const std::uint32_t live = table_published();
  scans_run_out = true;
  got = mod.called_back("rescan");
  scans_run_out = false;
  CHILD_CHECK(got == no_table);
  const std::uint32_t failed = table_failed();
  CHILD_CHECK(failed > live && table_published() == live);
  CHILD_CHECK(known(L"Arena") && !known(L"Ridge"));
  CHILD_CHECK(contains(registry_status_line(), " table " + std::to_string(live) + " failed " + std::to_string(failed)));
  CHILD_CHECK(mod.run("local s = q.status(); return s.registry.failed .. ' ' .. s.registry.table .. ' ' .. "
                      "tostring(s.refusals.rescan and s.refusals.rescan.text)") ==
              std::to_string(failed) + " " + std::to_string(live) +
                  " rescan: no memory to index every container; the table stays");
  CHILD_CHECK(contains(read_text_file(beside_exe("map_registry.log")),
                       "rescan: no memory to index every container; the table of 1 world(s) stays\n"));

  // The next good scan publishes a table holding both.
  CHILD_CHECK(mod.called_back("rescan") == "true|nil");
  CHILD_CHECK(table_published() > failed && known(L"Arena") && known(L"Ridge"));
  CHILD_CHECK(!contains(registry_status_line(), " failed "));
  return 0;
}

SANDBOX_CHILD(failed_scans_keep_the_table) { return failed_scans_keep_the_table(false); }
SANDBOX_CHILD(failed_scans_done_before_the_status_is_read) { return failed_scans_keep_the_table(true); }

TEST(Registry, AScanThatRunsOutOfMemoryKeepsTheLiveTableAndSaysSo) {
  for (const char* child_name : {"failed_scans_keep_the_table", "failed_scans_done_before_the_status_is_read"}) {
    const child_result child = run_child(child_name);
    EXPECT_EQ(child.status, 0) << child_name << ":\n" << child.output;
  }
}

}  // namespace
}  // namespace quellix
