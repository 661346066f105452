// game.write_executable(PATH), game.entry_points()
// game.write_executable(PATH): the running build's executable as a file, for the tools that read
// a game's executable (quellix-signatures): the game's own file with the build's time stamp and
// its engine code as the build laid it out, stored in the file as a linker stores code.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sandbox/engine/engine.h"
#include "sandbox/engine/entry_points.h"
#include "sandbox/game/lua_game.h"

namespace {

std::string write_executable(const std::string& path) {
  std::size_t code_size = 0;
  const unsigned char* const code = sandbox_engine_code_area(&code_size);
  const auto image_base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::string file;
  if (!read_whole_file(narrow(self), file)) return "cannot read the game's own executable";
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  auto set32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
  auto u16 = [&](std::size_t at) {
    std::uint16_t v = 0;
    std::memcpy(&v, file.data() + at, 2);
    return v;
  };
  const std::size_t pe = u32(0x3C);
  const std::size_t optional = pe + 24;
  const std::size_t table = optional + u16(pe + 20);
  const std::uint32_t file_alignment = u32(optional + 36);
  const auto code_rva = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code) - image_base);
  // The running build's time stamp, as its executable carries it.
  set32(pe + 8, *reinterpret_cast<const std::uint32_t*>(image_base + pe + 8));
  for (std::size_t i = 0; i < u16(pe + 6); ++i) {
    const std::size_t s = table + i * 40;
    if (u32(s + 12) != code_rva) continue;
    // The code as it lies in memory now, up to its last byte that is not zero, stored in the file.
    std::size_t used = code_size;
    while (used > 0 && code[used - 1] == 0) --used;
    used = (used + file_alignment - 1) / file_alignment * file_alignment;
    file.resize((file.size() + file_alignment - 1) / file_alignment * file_alignment, '\0');
    set32(s + 20, static_cast<std::uint32_t>(file.size()));
    set32(s + 16, static_cast<std::uint32_t>(used));
    set32(s + 36, (u32(s + 36) & ~0x80u) | 0x20u);  // initialised code, no longer left to the loader
    file.append(reinterpret_cast<const char*>(code), used);
    HANDLE out = CreateFileW(platform_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return "cannot create " + path;
    DWORD written = 0;
    std::size_t at = 0;
    bool ok = true;
    while (ok && at < file.size()) {
      const DWORD chunk = static_cast<DWORD>(file.size() - at < (1u << 24) ? file.size() - at : (1u << 24));
      ok = WriteFile(out, file.data() + at, chunk, &written, nullptr) && written == chunk;
      at += chunk;
    }
    ok = CloseHandle(out) && ok;
    return ok ? "" : "cannot write " + path;
  }
  return "the executable has no engine code section";
}

int write_executable_function(lua_State* L) {
  const std::string failure = write_executable(luaL_checkstring(L, 1));
  if (!failure.empty()) return luaL_error(L, "%s", failure.c_str());
  return 0;
}

// game.entry_points(): the running build's function and variable addresses by the names the
// module's records give them, relative to the executable; empty for an unknown build.
int entry_points(lua_State* L) {
  lua_newtable(L);
  const sandbox_addresses* a = sandbox_addresses_of(sandbox_build());
  if (!a) return 1;
  const struct {
    const char* name;
    std::uint32_t sandbox_addresses::*field;
  } fields[] = {
      {"module_manager_get", &sandbox_addresses::module_manager_get},
      {"module_find", &sandbox_addresses::module_find},
      {"name_prepare", &sandbox_addresses::name_prepare},
      {"name_make", &sandbox_addresses::name_make},
      {"mount_pak_delegate", &sandbox_addresses::mount_pak_delegate},
      {"mount_pak_handler", &sandbox_addresses::mount_pak_handler},
      {"unmount_pak_delegate", &sandbox_addresses::unmount_pak_delegate},
      {"unmount_pak_handler", &sandbox_addresses::unmount_pak_handler},
      {"global_allocator", &sandbox_addresses::global_allocator},
      {"frontend_levels_get", &sandbox_addresses::frontend_levels_get},
      {"frontend_levels_add_row", &sandbox_addresses::frontend_levels_add_row},
  };
  for (const auto& f : fields) {
    lua_pushinteger(L, a->*(f.field));
    lua_setfield(L, -2, f.name);
  }
  return 1;
}

const game_functions executable{{"write_executable", write_executable_function}, {"entry_points", entry_points}};

}  // namespace
