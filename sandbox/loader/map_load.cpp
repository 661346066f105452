// A map load as the game makes one, on its game thread: the loader's LoadMap hooks around it;
// the map's handle found in the campaign list and its row reached through the levels table's
// buckets; the row's world resolved by its short name through the asset registry (the module's
// wrap included), the load failing as the game's does when that gives another package or none;
// the engine the switch sites select; the game state begun (the InitGameState and BeginPlay
// hooks, the player's ClientRestart); then the round reset, which loads the staged variant from
// where the simulation reads it when the engine runs variants. game.round() resets the round of
// the map loaded last.
//
// game.load_map(code) and game.round() return what the round reset loaded:
// {map =, world =, engine =, variant = name or nil, variant_size =, variant_path =}, or nil and
// the reason the load failed. From the main thread they wait for the game thread.
#include <cwctype>
#include <deque>
#include <string>
#include <vector>

#include "sandbox/engine/content.h"
#include "sandbox/engine/memory.h"
#include "sandbox/engine/registry.h"
#include "sandbox/game/lua_game.h"
#include "sandbox/loader/game_thread.h"
#include "sandbox/loader/lua_hosts.h"
#include "sandbox/loader/objects.h"

namespace {

enum hook_kind { load_map_pre, load_map_post, init_game_state_pre, init_game_state_post, begin_play_pre,
                 begin_play_post, hook_kinds };
std::vector<loader_callback> hooks[hook_kinds];

struct round_report {
  bool loaded = false;
  std::string failure;
  std::string map, world, engine, variant, variant_path;
  long long variant_size = 0;
};
round_report last;  // the map loaded last and its last round

struct asked_load {
  std::string code;  // empty: a round reset
  bool done = false;
  round_report report;
  bool waited = false;
};
std::deque<asked_load*> asked;

const char* param_type = "RemoteUnrealParam";

// A hook's parameter: the value on top of T, wrapped for :get().
void push_param(lua_State* T) {
  lua_newuserdatauv(T, 0, 1);
  lua_insert(T, -2);
  lua_setiuservalue(T, -2, 1);
  luaL_setmetatable(T, param_type);
}

struct hook_values {
  const char* first_class;
  const std::string* text;  // a second parameter, when given
};

int push_hook_values(lua_State* T, void* context) {
  const auto* values = static_cast<const hook_values*>(context);
  objects_push_known(T, values->first_class);
  push_param(T);
  if (!values->text) return 1;
  lua_pushstring(T, values->text->c_str());
  push_param(T);
  return 2;
}

void run_hooks(hook_kind kind, const char* first_class, const std::string* text = nullptr) {
  const std::vector<loader_callback> now = hooks[kind];  // a hook may register another
  hook_values values{first_class, text};
  for (const loader_callback& callback : now) {
    loader_callback_run(callback, "a hook", nullptr, push_hook_values, &values);
  }
}

bool same_ignoring_case(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// Calls one of the simulation's readers on T; its first result as text ("" for nil), and the
// second (a reason) in `why`.
std::string simulation_read(lua_State* T, lua_CFunction reader, std::string* why = nullptr) {
  const int base = lua_gettop(T);
  lua_pushcfunction(T, reader);
  std::string out;
  if (lua_pcall(T, 0, 2, 0) != LUA_OK) {
    if (why) *why = loader_error_text(T, -1);
  } else {
    if (lua_type(T, -2) == LUA_TSTRING) out = lua_tostring(T, -2);
    if (why && lua_type(T, -1) == LUA_TSTRING) *why = lua_tostring(T, -1);
  }
  lua_settop(T, base);
  return out;
}

lua_State* game_lua() { return lua_host_thread(lua_hosts().front()); }

// The round reset: the simulation loads its variant when the engine runs variants.
void reset_round(round_report& report) {
  lua_State* T = game_lua();
  report.variant.clear();
  report.variant_path.clear();
  report.variant_size = 0;
  if (report.engine != "megalo" && report.engine != "forge") return;
  const std::string name = simulation_read(T, sandbox_push_variant_name);
  if (name.empty()) return;
  const std::string path = simulation_read(T, sandbox_push_staged_variant);
  std::string bytes;
  if (path.empty() || !read_whole_file(path, bytes)) return;  // no file: the default variant runs
  report.variant = name;
  report.variant_path = path;
  report.variant_size = static_cast<long long>(bytes.size());
}

round_report load(const std::string& code) {
  round_report report;
  report.map = code;
  const std::string url = "/Game/Levels/Halo1/Solo/" + code + "/" + code;
  run_hooks(load_map_pre, "GameEngine", &url);
  bool listed = false;
  for (const std::wstring& listed_code : sandbox_campaign_codes()) listed = listed || listed_code == wide(code.c_str());
  const unsigned char* row = listed ? sandbox_row(wide(code.c_str())) : nullptr;
  std::wstring package;
  if (!listed) {
    report.failure = code + " is not in the campaign list";
  } else if (!row) {
    report.failure = "the levels table has no row the engine reaches for " + code;
  } else {
    package = sandbox_name_text(get<sandbox_name>(row, 16));
    const std::wstring short_name = package.substr(package.find_last_of(L'/') + 1);
    const std::wstring found = sandbox_lookup_package(short_name);
    if (found.empty() || !same_ignoring_case(found, package)) {
      report.failure = "LoadMap failed: the package " + narrow(package) + " of " + code + " cannot be found" +
                       (found.empty() ? "" : " (the asset registry gives " + narrow(found) + ")");
    }
  }
  if (report.failure.empty()) {
    std::string why;
    report.world = narrow(package);
    report.engine = simulation_read(game_lua(), sandbox_push_engine, &why);
    if (report.engine.empty()) report.failure = "the simulation starts no engine: " + why;
  }
  run_hooks(load_map_post, "GameEngine", &url);
  if (!report.failure.empty()) return report;
  report.loaded = true;
  // The new map's game state and player are new objects.
  objects_constructed("GameStateBase");
  objects_constructed("PlayerController");
  run_hooks(init_game_state_pre, "GameStateBase");
  run_hooks(init_game_state_post, "GameStateBase");
  run_hooks(begin_play_pre, "PlayerController");
  run_hooks(begin_play_post, "PlayerController");
  game_process_event("/Script/Engine.PlayerController:ClientRestart");
  reset_round(report);
  return report;
}

round_report round_now() {
  if (!last.loaded) {
    round_report none;
    none.failure = "no map is loaded";
    return none;
  }
  reset_round(last);
  return last;
}

int push_report(lua_State* L, const round_report& report) {
  if (!report.loaded) {
    lua_pushnil(L);
    lua_pushstring(L, report.failure.c_str());
    return 2;
  }
  lua_createtable(L, 0, 6);
  lua_pushstring(L, report.map.c_str());
  lua_setfield(L, -2, "map");
  lua_pushstring(L, report.world.c_str());
  lua_setfield(L, -2, "world");
  lua_pushstring(L, report.engine.c_str());
  lua_setfield(L, -2, "engine");
  if (!report.variant.empty()) {
    lua_pushstring(L, report.variant.c_str());
    lua_setfield(L, -2, "variant");
    lua_pushinteger(L, report.variant_size);
    lua_setfield(L, -2, "variant_size");
    lua_pushstring(L, report.variant_path.c_str());
    lua_setfield(L, -2, "variant_path");
  }
  return 1;
}

void run_asked(asked_load* a) {
  if (a->code.empty()) {
    a->report = round_now();
  } else {
    a->report = load(a->code);
    if (a->report.loaded) last = a->report;
  }
  a->done = true;
}

int ask(lua_State* L, const std::string& code) {
  auto* a = new asked_load;
  a->code = code;
  if (loader_on(loader_thread::game)) {
    run_asked(a);
  } else {
    a->waited = loader_on(loader_thread::main);
    asked.push_back(a);
    if (!a->waited) return 0;  // from another thread: it happens at the next tick
    loader_main_wait([a] { return a->done; });
  }
  const int results = push_report(L, a->report);
  delete a;
  return results;
}

int load_map(lua_State* L) {
  const char* code = luaL_checkstring(L, 1);
  return ask(L, code);
}

int round_reset(lua_State* L) { return ask(L, ""); }

template <hook_kind kind>
int register_hook(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  hooks[kind].push_back(loader_callback_keep(L, 1));
  return 0;
}

const loader_globals map_globals{
    {"RegisterLoadMapPreHook", register_hook<load_map_pre>},
    {"RegisterLoadMapPostHook", register_hook<load_map_post>},
    {"RegisterInitGameStatePreHook", register_hook<init_game_state_pre>},
    {"RegisterInitGameStatePostHook", register_hook<init_game_state_post>},
    {"RegisterBeginPlayPreHook", register_hook<begin_play_pre>},
    {"RegisterBeginPlayPostHook", register_hook<begin_play_post>},
};
const game_functions map_functions{{"load_map", load_map, true}, {"round", round_reset, true}};

}  // namespace

void game_loads_run() {
  std::deque<asked_load*> now;
  now.swap(asked);
  for (asked_load* a : now) {
    run_asked(a);
    if (!a->waited) delete a;
  }
}

std::string game_loads_left() {
  if (asked.empty()) return "";
  return std::to_string(asked.size()) + " map load(s) or round reset(s) not yet made";
}
