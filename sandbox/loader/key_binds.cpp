// Key binds: the Key and ModifierKey tables (virtual-key codes), RegisterKeyBind(key [, {mods}],
// fn) and IsKeyBindRegistered(key [, {mods}]). A bind runs on the loader's input thread when
// its key is pressed with exactly its modifiers held. A bind cannot be taken back, as in the
// loader. game.press_key("F5" [, {"CONTROL", ...}]) presses a key, as a player would.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "sandbox/game/lua_game.h"
#include "sandbox/loader/game_thread.h"
#include "sandbox/loader/lua_hosts.h"

namespace {

// Pairs a name in the Key or ModifierKey table with its integer code.
struct key_name {
  const char* name;
  int code;
};

std::vector<key_name> make_keys() {
  std::vector<key_name> keys = {
      {"BACKSPACE", 0x08}, {"TAB", 0x09},        {"RETURN", 0x0D},      {"PAUSE", 0x13},      {"CAPS_LOCK", 0x14},
      {"ESCAPE", 0x1B},    {"SPACE", 0x20},      {"PAGE_UP", 0x21},     {"PAGE_DOWN", 0x22},  {"END", 0x23},
      {"HOME", 0x24},      {"LEFT_ARROW", 0x25}, {"UP_ARROW", 0x26},    {"RIGHT_ARROW", 0x27}, {"DOWN_ARROW", 0x28},
      {"PRINT_SCREEN", 0x2C}, {"INS", 0x2D},     {"DEL", 0x2E},         {"ZERO", 0x30},       {"ONE", 0x31},
      {"TWO", 0x32},       {"THREE", 0x33},      {"FOUR", 0x34},        {"FIVE", 0x35},       {"SIX", 0x36},
      {"SEVEN", 0x37},     {"EIGHT", 0x38},      {"NINE", 0x39},        {"NUM_ZERO", 0x60},   {"NUM_ONE", 0x61},
      {"NUM_TWO", 0x62},   {"NUM_THREE", 0x63},  {"NUM_FOUR", 0x64},    {"NUM_FIVE", 0x65},   {"NUM_SIX", 0x66},
      {"NUM_SEVEN", 0x67}, {"NUM_EIGHT", 0x68},  {"NUM_NINE", 0x69},    {"MULTIPLY", 0x6A},   {"ADD", 0x6B},
      {"SUBTRACT", 0x6D},  {"DECIMAL", 0x6E},    {"DIVIDE", 0x6F},      {"OEM_PLUS", 0xBB},   {"OEM_MINUS", 0xBD},
  };
  // Letters go in order from 0x41: A gets 0x41 and Z gets 0x5A.
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Static storage keeps these names valid after make_keys returns. Zero initialization leaves
  // each second byte as the terminator, so every name is one letter long.
  static char letter_names[26][2];
  for (int i = 0; i < 26; ++i) {
    letter_names[i][0] = letters[i];
    keys.push_back({letter_names[i], 0x41 + i});
  }
  // Four bytes hold the longest name, "F24", with its terminator. F1 gets 0x70 and F24 gets 0x87.
  static char f_names[24][4];
  for (int i = 0; i < 24; ++i) {
    std::snprintf(f_names[i], sizeof f_names[i], "F%d", i + 1);
    keys.push_back({f_names[i], 0x70 + i});
  }
  return keys;
}

// Built once on first use; setup, key_code and press_key all read this same list.
const std::vector<key_name>& keys() {
  static const std::vector<key_name> all = make_keys();
  return all;
}

const key_name modifiers[] = {{"SHIFT", 0x10}, {"CONTROL", 0x11}, {"ALT", 0x12}};

struct bind {
  int key;
  std::vector<int> modifiers;  // sorted
  loader_callback callback;
};
std::vector<bind> binds;

struct press {
  int key;
  std::vector<int> modifiers;
};
std::deque<press> presses;

// by_name reads strings such as "CONTROL" (press_key). Otherwise it reads integer codes from
// ModifierKey (the bind functions). Any other entry raises, naming its position.
std::vector<int> modifier_list(lua_State* L, int index, bool by_name) {
  std::vector<int> out;
  if (lua_isnoneornil(L, index)) return out;
  luaL_checktype(L, index, LUA_TTABLE);
  const lua_Integer n = luaL_len(L, index);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_geti(L, index, i);
    int code = -1;
    if (by_name && lua_type(L, -1) == LUA_TSTRING) {
      for (const key_name& m : modifiers) {
        if (std::strcmp(m.name, lua_tostring(L, -1)) == 0) code = m.code;
      }
    } else if (!by_name && lua_isinteger(L, -1)) {
      for (const key_name& m : modifiers) {
        if (m.code == lua_tointeger(L, -1)) code = m.code;
      }
    }
    if (code < 0) luaL_error(L, "modifier %d is not one of ModifierKey (SHIFT, CONTROL, ALT)", static_cast<int>(i));
    lua_pop(L, 1);
    out.push_back(code);
  }
  // Sorting and removing duplicates makes == on two lists ignore order and repeats: {CONTROL,
  // SHIFT, CONTROL} becomes {0x10, 0x11}.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Accepts only codes in the Key table; luaL_error does not return, so the final return is never
// reached.
int key_code(lua_State* L, int index) {
  const lua_Integer code = luaL_checkinteger(L, index);
  for (const key_name& k : keys()) {
    if (k.code == code) return k.code;
  }
  luaL_error(L, "%d is not a key of the Key table", static_cast<int>(code));
  return 0;
}

// RegisterKeyBind(Key.X, fn) or RegisterKeyBind(Key.X, {ModifierKey.CONTROL, ...}, fn)
int register_key_bind(lua_State* L) {
  bind b;
  b.key = key_code(L, 1);
  int function_index = 2;
  // With a table in the second argument, the function moves to the third. Any other second
  // argument must itself be the function.
  if (lua_istable(L, 2)) {
    b.modifiers = modifier_list(L, 2, false);
    function_index = 3;
  }
  luaL_checktype(L, function_index, LUA_TFUNCTION);
  b.callback = loader_callback_keep(L, function_index);
  binds.push_back(b);
  return 0;
}

int is_key_bind_registered(lua_State* L) {
  const int key = key_code(L, 1);
  // With no modifier table, this matches only binds registered without modifiers.
  const std::vector<int> mods = modifier_list(L, 2, false);
  bool found = false;
  // Two binds can share a key and modifiers; one is enough for true.
  for (const bind& b : binds) found = found || (b.key == key && b.modifiers == mods);
  lua_pushboolean(L, found);
  return 1;
}

int press_key(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  int code = -1;
  for (const key_name& k : keys()) {
    if (std::strcmp(k.name, name) == 0) code = k.code;
  }
  if (code < 0) return luaL_error(L, "no key %s in the Key table", name);
  // The press is only queued here; the input thread runs it on a later step.
  presses.push_back({code, modifier_list(L, 2, true)});
  return 0;
}

void setup(lua_State* L) {
  lua_createtable(L, 0, static_cast<int>(keys().size()));
  for (const key_name& k : keys()) {
    lua_pushinteger(L, k.code);
    lua_setfield(L, -2, k.name);
  }
  lua_setglobal(L, "Key");
  lua_createtable(L, 0, 3);
  for (const key_name& m : modifiers) {
    lua_pushinteger(L, m.code);
    lua_setfield(L, -2, m.name);
  }
  lua_setglobal(L, "ModifierKey");
}

bool pressed() { return !presses.empty(); }

// One press: every bind of that key and those modifiers, in the order registered.
void step() {
  if (presses.empty()) return;
  const press p = presses.front();
  presses.pop_front();
  // Callbacks are copied first because a callback may call RegisterKeyBind. Pushing onto binds
  // could then reallocate the vector while it is being looped over.
  std::vector<loader_callback> matching;
  for (const bind& b : binds) {
    if (b.key == p.key && b.modifiers == p.modifiers) matching.push_back(b.callback);
  }
  for (const loader_callback& callback : matching) loader_callback_run(callback, "a key bind");
}

// Built during static initialization, so the input thread's work is set before the threads start.
struct starter {
  starter() { loader_set_work(loader_thread::input, {pressed, step}); }
} started;

const loader_globals key_globals{{"RegisterKeyBind", register_key_bind},
                                 {"IsKeyBindRegistered", is_key_bind_registered}};
const loader_setup key_setup{setup};
const game_functions key_functions{{"press_key", press_key}};

}  // namespace

// Returns an empty string when every press was handled. For example, two presses left give "2 key
// press(es) not yet handled".
std::string input_left() {
  if (presses.empty()) return "";
  return std::to_string(presses.size()) + " key press(es) not yet handled";
}
