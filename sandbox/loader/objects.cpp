// The loader's object search as mods meet it: FindFirstOf(class short name), FindAllOf(class
// short name), StaticFindObject(full path), FName(text); NotifyOnNewObject(class path, fn), whose
// fn gets each new object of that class on the thread that constructs it. An object answers GetAddress(),
// GetFullName() ("Class /Path.Name"), GetFName(), GetClass() and IsValid(); nothing found is
// an invalid object, never nil. The stand-in's engine has the objects the module works on: the
// campaign's levels table (one DataTable among others), the campaign list's holder, and the
// game's player controller that hooks hand to their callbacks.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/engine/content.h"
#include "sandbox/loader/lua_hosts.h"
#include "sandbox/loader/objects.h"

namespace {

// Names of the two metatables that setup registers; luaL_checkudata checks every method's argument
// against them, so passing a userdata of the other kind raises an argument error.
constexpr const char* object_type = "UObject";
constexpr const char* name_type = "FName";

// Body of each object userdata, filled by objects_push: the names are copied into fixed arrays, so
// a class name over 63 characters or a path over 191 is cut, and an address of 0 marks the invalid
// object.
struct object_record {
  std::uintptr_t address;
  char class_name[64];
  char path[192];
};

// A block standing for engine objects the module never reads: only their address is seen.
alignas(16) unsigned char other_objects[5][64];

// The address is a function called at each search rather than a stored pointer, so an object the
// content view has freed is seen as null at that moment and skipped.
struct known_object {
  const char* class_name;
  const char* path;
  void* (*address)();
};

// Null once the content view reports the table freed; FindAllOf("DataTable") then gives only the
// weapons table.
void* levels_table() {
  sandbox_content_ensure();
  const sandbox_content_view view = sandbox_content_now();
  return view.table_freed ? nullptr : view.table;
}
void* campaign_holder() {
  sandbox_content_ensure();
  const sandbox_content_view view = sandbox_content_now();
  return view.campaign_freed ? nullptr : view.campaign;
}
// These four are fixed slots of other_objects and are never null; slot 3 is left for the class
// object GetClass returns.
void* weapons_table() { return other_objects[0]; }
void* player_controller() { return other_objects[1]; }
void* game_state() { return other_objects[2]; }
void* game_engine() { return other_objects[4]; }

// In the order the engine's object array lists them.
const known_object objects[] = {
    {"DataTable", "/Game/Data/Weapons/DT_Weapons.DT_Weapons", weapons_table},
    {"DataTable", "/Game/Data/Levels/DT_CampaignLevels.DT_CampaignLevels", levels_table},
    {"CampaignDefinition", "/Game/Data/Campaign/Campaign_Halo1.Campaign_Halo1", campaign_holder},
    {"PlayerController", "/Game/Maps/MainMenu.MainMenu:PersistentLevel.PlayerController_0", player_controller},
    {"GameStateBase", "/Game/Maps/MainMenu.MainMenu:PersistentLevel.GameStateBase_0", game_state},
    {"GameEngine", "/Engine/Transient.GameEngine_0", game_engine},
};

// NotifyOnNewObject's callbacks, by the class path they asked for ("/Script/Engine.PlayerController").
std::vector<std::pair<std::string, loader_callback>> on_new;

// Each call appends, duplicates included, so registering one function twice runs it twice; the
// class path is stored as given and is only matched later, whole and case-sensitive, against
// "/Script/Engine." plus a class name.
int notify_on_new_object(lua_State* L) {
  const char* class_path = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  on_new.emplace_back(class_path, loader_callback_keep(L, 2));
  return 0;
}

struct new_object {
  const known_object* object;
};

// Calls address() again when the callback runs, so the object handed over reflects the content at
// construction time.
int push_new_object(lua_State* T, void* context) {
  const known_object* o = static_cast<new_object*>(context)->object;
  objects_push(T, reinterpret_cast<std::uintptr_t>(o->address()), o->class_name, o->path);
  return 1;
}

object_record* check_object(lua_State* L, int index) {
  return static_cast<object_record*>(luaL_checkudata(L, index, object_type));
}

int get_address(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(check_object(L, 1)->address));
  return 1;
}

int is_valid(lua_State* L) {
  lua_pushboolean(L, check_object(L, 1)->address != 0);
  return 1;
}

// "DataTable /Game/Data/Levels/DT_CampaignLevels.DT_CampaignLevels" for the levels table; an empty
// string for an invalid object.
int get_full_name(lua_State* L) {
  const object_record* o = check_object(L, 1);
  if (!o->address) return lua_pushliteral(L, ""), 1;
  lua_pushfstring(L, "%s %s", o->class_name, o->path);
  return 1;
}

// Copies the text with its terminator into the userdata, so the name outlives the string it came
// from; text after an embedded zero byte is lost.
void push_name(lua_State* L, const std::string& text) {
  auto* name = static_cast<char*>(lua_newuserdatauv(L, text.size() + 1, 0));
  std::memcpy(name, text.c_str(), text.size() + 1);
  luaL_setmetatable(L, name_type);
}

// Takes what follows the later of the last '.' and the last ':'; for
// ".../MainMenu.MainMenu:PersistentLevel.PlayerController_0" the '.' comes after the ':', giving
// "PlayerController_0", and "/Engine/Transient.GameEngine_0" gives "GameEngine_0".
int get_fname(lua_State* L) {
  const object_record* o = check_object(L, 1);
  const char* dot = std::strrchr(o->path, '.');
  const char* colon = std::strrchr(o->path, ':');
  const char* last = dot && (!colon || dot > colon) ? dot + 1 : colon ? colon + 1 : o->path;
  push_name(L, o->address ? last : "None");
  return 1;
}

// Every class object shares the address of other_objects[3], so with object_equal comparing
// addresses only, the classes of any two valid objects compare equal.
int get_class(lua_State* L) {
  const object_record* o = check_object(L, 1);
  if (!o->address) {
    objects_push(L, 0, "", "");
    return 1;
  }
  const std::string path = std::string("/Script/Engine.") + o->class_name;
  objects_push(L, reinterpret_cast<std::uintptr_t>(other_objects[3]), "Class", path.c_str());
  return 1;
}

int object_text(lua_State* L) {
  const object_record* o = check_object(L, 1);
  lua_pushfstring(L, "UObject: %p %s", reinterpret_cast<void*>(o->address), o->path);
  return 1;
}

// Only addresses count: all invalid objects are equal to each other, whatever their class or path.
int object_equal(lua_State* L) {
  lua_pushboolean(L, check_object(L, 1)->address == check_object(L, 2)->address);
  return 1;
}

int name_to_string(lua_State* L) {
  lua_pushstring(L, static_cast<const char*>(luaL_checkudata(L, 1, name_type)));
  return 1;
}

// Lua calls __eq only when both operands are userdata, so FName("x") == "x" is false without
// reaching here; ToString gives text to compare with.
int name_equal(lua_State* L) {
  // Engine names compare ignoring case.
  const char* a = static_cast<const char*>(luaL_checkudata(L, 1, name_type));
  const char* b = static_cast<const char*>(luaL_checkudata(L, 2, name_type));
  lua_pushboolean(L, _stricmp(a, b) == 0);
  return 1;
}

int make_fname(lua_State* L) {
  push_name(L, luaL_checkstring(L, 1));
  return 1;
}

// Walks the array in its order and skips null addresses, so FindFirstOf("DataTable") gives the
// weapons table, which comes first.
int find_first_of(lua_State* L) {
  const char* wanted = luaL_checkstring(L, 1);
  for (const known_object& o : objects) {
    if (std::strcmp(o.class_name, wanted) != 0) continue;
    if (void* address = o.address()) {
      objects_push(L, reinterpret_cast<std::uintptr_t>(address), o.class_name, o.path);
      return 1;
    }
  }
  objects_push(L, 0, "", "");
  return 1;
}

// A table of the objects found; nil when there is none, as the loader answers.
int find_all_of(lua_State* L) {
  const char* wanted = luaL_checkstring(L, 1);
  lua_newtable(L);
  int n = 0;
  for (const known_object& o : objects) {
    if (std::strcmp(o.class_name, wanted) != 0) continue;
    if (void* address = o.address()) {
      objects_push(L, reinterpret_cast<std::uintptr_t>(address), o.class_name, o.path);
      lua_rawseti(L, -2, ++n);
    }
  }
  if (n == 0) lua_pushnil(L);
  return 1;
}

// Matches the whole path exactly, case included; the path of a freed object gives an invalid
// object.
int static_find_object(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  for (const known_object& o : objects) {
    if (std::strcmp(o.path, path) != 0) continue;
    if (void* address = o.address()) {
      objects_push(L, reinterpret_cast<std::uintptr_t>(address), o.class_name, o.path);
      return 1;
    }
  }
  objects_push(L, 0, "", "");
  return 1;
}

// Run for each new state through object_setup; methods reach objects through __index, and
// NAME_None is an FName holding "None", equal under name_equal to any FName "none".
void setup(lua_State* L) {
  luaL_newmetatable(L, object_type);
  const luaL_Reg methods[] = {{"GetAddress", get_address}, {"IsValid", is_valid}, {"GetFullName", get_full_name},
                              {"GetFName", get_fname},     {"GetClass", get_class}, {nullptr, nullptr}};
  luaL_newlib(L, methods);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, object_text);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, object_equal);
  lua_setfield(L, -2, "__eq");
  lua_pop(L, 1);
  luaL_newmetatable(L, name_type);
  const luaL_Reg name_methods[] = {{"ToString", name_to_string}, {nullptr, nullptr}};
  luaL_newlib(L, name_methods);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, name_to_string);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, name_equal);
  lua_setfield(L, -2, "__eq");
  lua_pop(L, 1);
  push_name(L, "None");
  lua_setglobal(L, "NAME_None");
}

const loader_globals object_globals{{"FindFirstOf", find_first_of},
                                    {"FindAllOf", find_all_of},
                                    {"StaticFindObject", static_find_object},
                                    {"FName", make_fname},
                                    {"NotifyOnNewObject", notify_on_new_object}};
const loader_setup object_setup{setup};

}  // namespace

void objects_push(lua_State* L, std::uintptr_t address, const char* class_name, const char* path) {
  auto* o = static_cast<object_record*>(lua_newuserdatauv(L, sizeof(object_record), 0));
  o->address = address;
  std::snprintf(o->class_name, sizeof o->class_name, "%s", class_name);
  std::snprintf(o->path, sizeof o->path, "%s", path);
  luaL_setmetatable(L, object_type);
}

// Unlike FindFirstOf, takes the first entry of the class even when its address is null, pushing an
// invalid object that still carries the class and path.
void objects_push_known(lua_State* L, const char* class_name) {
  for (const known_object& o : objects) {
    if (std::strcmp(o.class_name, class_name) == 0) {
      objects_push(L, reinterpret_cast<std::uintptr_t>(o.address()), o.class_name, o.path);
      return;
    }
  }
  objects_push(L, 0, "", "");
}

// Only the first array entry of the class counts, and a class not in the array runs no callback;
// callbacks registered while these run wait for the next construction.
void objects_constructed(const char* class_name) {
  const std::string path = std::string("/Script/Engine.") + class_name;
  for (const known_object& o : objects) {
    if (std::strcmp(o.class_name, class_name) != 0) continue;
    new_object made{&o};
    const auto callbacks = on_new;  // a callback may ask for more
    for (const auto& [wanted, callback] : callbacks) {
      if (wanted == path) loader_callback_run(callback, "a NotifyOnNewObject callback", nullptr, push_new_object, &made);
    }
    return;
  }
}
