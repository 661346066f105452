// game.exe: plays the game executable. It becomes the chosen build, loads the simulation
// stand-in and the module, exposes the module's exports to Lua as globals (as a mod that loaded
// them would see them) and runs one script. Its exit status says how the run ended:
// 0 the script ran to its end, 1 it raised an error, 2 usage, 3 a crash, 4 the game could
// not start.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/platform_path.h"
#include "sandbox/engine/engine.h"
#include "sandbox/game/lua_game.h"
#include "sandbox/loader/loader_run.h"
#include "sandbox/process/clean_profile.h"
#include "sandbox/process/crash_report.h"

namespace {

const char* const module_exports[] = {
#include "game/module_exports.inc"
};

constexpr int script_error_status = 1;
constexpr int usage_status = 2;
constexpr int start_failure_status = 4;
static_assert(crash_status != start_failure_status && crash_status > usage_status);

int usage() {
  std::fprintf(stderr,
               "usage: game.exe [--build steam|gamepass|patched|unknown] [--loader current|old] [--method EngineTick|ProcessEvent] [--seed N] --script FILE "
               "[ARGS...]\n");
  return usage_status;
}

bool load(const char* file) {
  if (LoadLibraryA(file)) return true;
  std::fprintf(stderr, "game: cannot load %s (error %lu)\n", file, GetLastError());
  return false;
}

// The game runs in its own folder, Binaries\Win64, so a mod's relative paths
// ("../../../Meteorite/Content/Paks/X.pak") name the same files here as in the game.
void run_in_executable_folder() {
  static wchar_t path[32768];  // a game folder may be long
  DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  if (length == 0 || length >= 32768) return;
  if (wchar_t* slash = std::wcsrchr(path, L'\\')) *slash = L'\0';
  SetCurrentDirectoryW(path);
}

}  // namespace

int main(int argc, char** argv) {
  install_crash_report("game");
  quellix::utf8_arguments(argc, argv);  // the script's path and arguments as Lua takes texts (argv is in the code page)
  // Unbuffered, so that what a script printed before a crash is not lost with the process.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  game_build build = game_build::steam;
  loader_kind kind = loader_kind::current;
  std::uint64_t seed = 1;
  if (const char* given = std::getenv("QUELLIX_SEED")) seed = std::strtoull(given, nullptr, 10);
  const char* script = nullptr;
  int first_script_arg = argc;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--build") == 0 && i + 1 < argc) {
      if (!parse_game_build(argv[++i], &build)) return usage();
    } else if (std::strcmp(argv[i], "--loader") == 0 && i + 1 < argc) {
      const char* which = argv[++i];
      if (std::strcmp(which, "current") == 0) kind = loader_kind::current;
      else if (std::strcmp(which, "old") == 0) kind = loader_kind::old;
      else return usage();
    } else if (std::strcmp(argv[i], "--method") == 0 && i + 1 < argc) {
      if (!loader_set_default_method(argv[++i])) return usage();
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      char* end = nullptr;
      seed = std::strtoull(argv[++i], &end, 10);
      if (!end || *end) return usage();
    } else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
      first_script_arg = i + 1;
      break;
    } else {
      return usage();
    }
  }
  if (!script) return usage();

  use_game_folder_profile();
  run_in_executable_folder();
  sandbox_start(build);
  // The game has its simulation loaded at start.
  if (!load("HaloSimulation_tag_release.dll") || !load("quellix_map_registry.dll")) return start_failure_status;
  HMODULE module = GetModuleHandleA("quellix_map_registry.dll");
  install_crash_report("game");  // whatever filter the modules set, a crash stays one

  // The loader's threads start with the game; the mods' main chunks run on its main thread,
  // then the test script's, each in a Lua state of its own.
  loader_set_kind(kind);
  loader_start(seed);
  lua_State* L = lua_host_new("script")->state;
  for (const char* name : module_exports) {
    if (auto function = reinterpret_cast<lua_CFunction>(reinterpret_cast<void*>(GetProcAddress(module, name)))) {
      lua_pushcfunction(L, function);
      lua_setglobal(L, name);
    }
  }
  open_game_table(L);
  lua_newtable(L);
  lua_pushstring(L, script);
  lua_rawseti(L, -2, 0);
  for (int i = first_script_arg; i < argc; ++i) {
    lua_pushstring(L, argv[i]);
    lua_rawseti(L, -2, i - first_script_arg + 1);
  }
  lua_setglobal(L, "arg");

  int status = 0;
  if (!loader_run_mods()) status = script_error_status;
  if (luaL_dofile(L, script) != LUA_OK) {
    std::fprintf(stderr, "game: %s\n", loader_error_text(L, -1).c_str());
    status = script_error_status;
  }
  // The game goes on after the chunks: what they queued, looped or bound runs to its end.
  if (!loader_finish() || loader_failed()) status = script_error_status;
  if (status != 0) {
    std::fprintf(stderr, "game: the loader's threads ran interleaved with seed %llu (--seed %llu replays it)\n",
                 static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  }
  std::fflush(stdout);
  for (lua_host* host : lua_hosts()) lua_close(host->state);
  return status;
}
