// game.sim_load, sim_unload, sim_loaded, sim_bytes, sim_write, sim_texts, pick, classic_id,
// set_classic_answer, engine, variant_name, staged_variant, setenv: the script's hands on the
// simulation stand-in.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sandbox/game/lua_game.h"
#include "tests/simulation/cu4_sites.h"
#include "sandbox/simulation/simulation.h"

namespace {

std::uintptr_t sim_base(lua_State* L) {
  auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(sim_layout::file_name));
  if (!base) luaL_error(L, "the simulation is not loaded");
  return base;
}

template <typename Fn>
Fn sim_export(lua_State* L, const char* name) {
  auto address = GetProcAddress(reinterpret_cast<HMODULE>(sim_base(L)), name);
  if (!address) luaL_error(L, "the simulation has no export %s", name);
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

// The running build's offsets (CU4's, or the moved build's).
const sim_offsets& offsets(lua_State* L) {
  sim_base(L);
  const sim_offsets* running = sim_running_offsets();
  if (!running) luaL_error(L, "the simulation has no export sim_build_offsets");
  return *running;
}

lua_Integer image_size(lua_State* L) {
  const auto base = sim_base(L);
  const auto pe = *reinterpret_cast<const std::int32_t*>(base + 0x3C);
  return reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + pe)->OptionalHeader.SizeOfImage;
}

std::uint32_t checked_range(lua_State* L, int offset_arg, lua_Integer count) {
  lua_Integer offset = luaL_checkinteger(L, offset_arg);
  // CU4's offsets end at its variant name; the moved build's image is smaller than that.
  const lua_Integer end = std::min<lua_Integer>(sim_layout::image_end, image_size(L));
  if (offset < 0 || count < 0 || offset + count > end) luaL_error(L, "range outside the simulation image");
  return static_cast<std::uint32_t>(offset);
}

// Writes as a debugger would: whatever the page's protection, restored afterwards.
void write_image(lua_State* L, std::uint32_t offset, const void* bytes, std::size_t length) {
  void* at = reinterpret_cast<void*>(sim_base(L) + offset);
  DWORD old = 0;
  if (!VirtualProtect(at, length, PAGE_EXECUTE_READWRITE, &old)) luaL_error(L, "VirtualProtect failed");
  std::memcpy(at, bytes, length);
  VirtualProtect(at, length, old, &old);
  FlushInstructionCache(GetCurrentProcess(), at, length);
}

int sim_load(lua_State* L) {
  lua_pushboolean(L, LoadLibraryA(sim_layout::file_name) != nullptr);
  return 1;
}

int sim_unload(lua_State* L) {
  while (HMODULE module = GetModuleHandleA(sim_layout::file_name)) {
    if (!FreeLibrary(module)) break;
  }
  lua_pushboolean(L, GetModuleHandleA(sim_layout::file_name) == nullptr);
  return 1;
}

int sim_loaded(lua_State* L) {
  lua_pushboolean(L, GetModuleHandleA(sim_layout::file_name) != nullptr);
  return 1;
}

std::string image_hex(lua_State* L, std::uint32_t offset, std::size_t count) {
  auto at = reinterpret_cast<const unsigned char*>(sim_base(L) + offset);
  std::string hex;
  for (std::size_t i = 0; i < count; ++i) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[at[i] >> 4];
    hex += digits[at[i] & 15];
  }
  return hex;
}

int sim_bytes(lua_State* L) {
  lua_Integer count = luaL_checkinteger(L, 2);
  std::uint32_t offset = checked_range(L, 1, count);
  lua_pushstring(L, image_hex(L, offset, static_cast<std::size_t>(count)).c_str());
  return 1;
}

int hex_digit(lua_State* L, char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return luaL_error(L, "not a hexadecimal digit: %c", c);
}

int sim_write(lua_State* L) {
  std::size_t length = 0;
  const char* hex = luaL_checklstring(L, 2, &length);
  if (length % 2) return luaL_error(L, "odd number of hexadecimal digits");
  std::string bytes;
  for (std::size_t i = 0; i < length; i += 2) bytes += static_cast<char>(hex_digit(L, hex[i]) * 16 + hex_digit(L, hex[i + 1]));
  std::uint32_t offset = checked_range(L, 1, static_cast<lua_Integer>(bytes.size()));
  write_image(L, offset, bytes.data(), bytes.size());
  return 0;
}

// Each text fills its 256-byte field: the text's bytes, then zeros. A text of 256 bytes or more
// leaves no terminator, as a damaged field would.
int sim_texts(lua_State* L) {
  const std::uint32_t fields[] = {offsets(L).data_root, offsets(L).reload_folder};
  for (int i = 0; i < 2; ++i) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, i + 1, &length);
    char field[sim_layout::text_size] = {};
    std::memcpy(field, text, length < sizeof field ? length : sizeof field);
    write_image(L, fields[i], field, sizeof field);
  }
  return 0;
}

int pick(lua_State* L) {
  auto definition = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
  unsigned char request[32] = {};
  request[25] = static_cast<unsigned char>(luaL_optinteger(L, 2, 0));
  auto caller = reinterpret_cast<sim_armor_caller_fn>(sim_base(L) + offsets(L).armor_caller);
  lua_pushinteger(L, caller(request, definition));
  return 1;
}

int classic_id(lua_State* L) {
  lua_pushinteger(L, sim_export<sim_classic_id_fn>(L, "sim_classic_id")());
  return 1;
}

int set_classic_answer(lua_State* L) {
  sim_export<sim_set_classic_answer_fn>(L, "sim_set_classic_answer")(static_cast<std::uint32_t>(luaL_checkinteger(L, 1)));
  return 0;
}

int variant_name(lua_State* L) {
  auto field = reinterpret_cast<const char*>(sim_base(L) + offsets(L).variant_name);
  lua_pushlstring(L, field, strnlen(field, 8));
  return 1;
}

std::string offset_text(std::uint32_t offset) {
  char text[12];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(offset));
  return text;
}

// The engine the next map load starts, from the code itself: the number site 0 loads (3
// shipped, 2 Megalo, 1 sandbox), with sites 1 to 6 as that engine needs them (shipped for the
// shipped engine, patched for the others). Site 7 is patched once any mode ran, off included,
// so it tells nothing. Anything else is no engine: nil and what the bytes are.
int engine(lua_State* L) {
  const sim_offsets& at = offsets(L);
  const expected_site& choice = expected_sites[0];
  const std::string shipped_choice = choice.shipped;
  const std::string have = image_hex(L, at.sites[0], shipped_choice.size() / 2);
  const char* name = nullptr;
  if (have.substr(0, 4) == shipped_choice.substr(0, 4) && have.substr(6) == shipped_choice.substr(6)) {
    const std::string number = have.substr(4, 2);
    name = number == "03" ? "shipped" : number == "02" ? "megalo" : number == "01" ? "forge" : nullptr;
  }
  if (!name) {
    lua_pushnil(L);
    lua_pushfstring(L, "site +%s holds %s", offset_text(at.sites[0]).c_str(), have.c_str());
    return 2;
  }
  const bool shipped = std::strcmp(name, "shipped") == 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const expected_site& site = expected_sites[i];
    const std::string wanted = shipped ? site.shipped : site.patch;
    const std::string bytes = image_hex(L, at.sites[i], wanted.size() / 2);
    if (bytes != wanted) {
      lua_pushnil(L);
      lua_pushfstring(L, "site +%s holds %s where the %s engine wants %s", offset_text(at.sites[i]).c_str(),
                      bytes.c_str(), name, wanted.c_str());
      return 2;
    }
  }
  lua_pushstring(L, name);
  return 1;
}

// A 256-byte text field of the simulation: empty unless printable up to a zero byte.
std::string sim_text(lua_State* L, std::uint32_t offset) {
  auto field = reinterpret_cast<const char*>(sim_base(L) + offset);
  for (std::uint32_t i = 0; i < sim_layout::text_size; ++i) {
    if (field[i] == 0) return std::string(field, i);
    if (field[i] < 0x20 || field[i] > 0x7E) return "";
  }
  return "";
}

std::string environment(const char* name) {
  std::wstring key = wide(name);
  DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(key.c_str(), value.data(), n));
  return narrow(value);
}

// The option "-saveddirsuffix=" of the game's command line: up to a blank or quote, 63 at most.
std::string saved_dir_suffix() {
  const std::string command_line = narrow(GetCommandLineW());
  const char* line = command_line.c_str();
  const char* found = std::strstr(line, "-saveddirsuffix=");
  if (!found) return "";
  std::string suffix(found + std::strlen("-saveddirsuffix="));
  return suffix.substr(0, std::min<std::size_t>(suffix.find_first_of(" \t\""), 63));
}

// Where the simulation's round reset looks for the staged quellix.mglo: its data root, else
// the user's saved-game folder; its reload folder, else "HotReload". Nil when that file is not
// there (or no folder can be named).
int staged_variant(lua_State* L) {
  std::string root = sim_text(L, offsets(L).data_root);
  if (root.empty()) {
    std::string local = environment("LOCALAPPDATA");
    if (local.empty()) {
      lua_pushnil(L);
      return 1;
    }
    std::string suffix = saved_dir_suffix();
    root = local + "\\Meteorite\\Saved" + (suffix.empty() ? "" : "_" + suffix) + "\\BlamData\\";
  }
  if (root.back() != '\\') root += '\\';
  std::string folder = sim_text(L, offsets(L).reload_folder);
  std::string path = root + (folder.empty() ? "HotReload" : folder) + "\\quellix.mglo";
  DWORD attributes = GetFileAttributesW(platform_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) lua_pushnil(L);
  else lua_pushstring(L, path.c_str());
  return 1;
}

// The process's variable, which the module reads, and the C runtime's copy, which os.getenv
// reads (an empty value can only be removed there).
int set_env(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const char* value = luaL_optstring(L, 2, nullptr);
  _wputenv((wide(name) + L"=" + wide(value ? value : "")).c_str());
  lua_pushboolean(L, SetEnvironmentVariableW(wide(name).c_str(), value ? wide(value).c_str() : nullptr) != 0);
  return 1;
}

// The running build's offsets by the names a simulation record gives them, and its time stamp.
int sim_offsets_table(lua_State* L) {
  const sim_offsets& at = offsets(L);
  lua_newtable(L);
  for (int i = 0; i < 8; ++i) {
    lua_pushinteger(L, at.sites[i]);
    lua_setfield(L, -2, ("switch_site_" + std::to_string(i)).c_str());
  }
  const struct {
    const char* name;
    std::uint32_t value;
  } fields[] = {{"data_root", at.data_root}, {"reload_folder", at.reload_folder}, {"variant_name", at.variant_name},
                {"armor_call_word", at.call_word}, {"timestamp", at.timestamp}};
  for (const auto& f : fields) {
    lua_pushinteger(L, f.value);
    lua_setfield(L, -2, f.name);
  }
  return 1;
}

const game_functions simulation{
    {"sim_offsets", sim_offsets_table},
    {"sim_load", sim_load},     {"sim_unload", sim_unload},
    {"sim_loaded", sim_loaded}, {"sim_bytes", sim_bytes},
    {"sim_write", sim_write},   {"sim_texts", sim_texts},
    {"pick", pick},             {"classic_id", classic_id},
    {"set_classic_answer", set_classic_answer}, {"engine", engine},
    {"variant_name", variant_name}, {"staged_variant", staged_variant},
    {"setenv", set_env},
};

}  // namespace

int sandbox_push_engine(lua_State* L) { return engine(L); }
int sandbox_push_staged_variant(lua_State* L) { return staged_variant(L); }
int sandbox_push_variant_name(lua_State* L) { return variant_name(L); }
