// The engine area: a zero-filled stretch of the executable's own image, so that exe base plus
// any relative address of either build lands inside it, as it would in the real game.
#include "sandbox/engine/entry_points.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t area_size = 0xD500000;
alignas(4096) unsigned char engine_area[area_size];

const sandbox_addresses* installed = nullptr;

std::uintptr_t image_base() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)); }

unsigned char* at(std::uint32_t rva) {
  auto address = image_base() + rva;
  auto area = reinterpret_cast<std::uintptr_t>(engine_area);
  if (address < area || address + 16 > area + area_size) {
    std::fprintf(stderr, "sandbox: rva %#x lies outside the engine area\n", rva);
    std::abort();
  }
  return reinterpret_cast<unsigned char*>(address);
}

// mov rax, imm64; jmp rax
void write_jump(std::uint32_t rva, const void* target) {
  unsigned char* code = at(rva);
  code[0] = 0x48;
  code[1] = 0xB8;
  auto value = reinterpret_cast<std::uint64_t>(target);
  std::memcpy(code + 2, &value, 8);
  code[10] = 0xFF;
  code[11] = 0xE0;
}

}  // namespace

void** sandbox_variable(std::uint32_t sandbox_addresses::*field) {
  if (!installed) return nullptr;
  return reinterpret_cast<void**>(at(installed->*field));
}

void install_entry_points(const sandbox_addresses& a) {
  DWORD old = 0;
  if (!VirtualProtect(engine_area, area_size, PAGE_EXECUTE_READWRITE, &old)) {
    std::fprintf(stderr, "sandbox: cannot make the engine area executable\n");
    std::abort();
  }
  installed = &a;
  write_jump(a.module_manager_get, reinterpret_cast<const void*>(&engine_module_manager_get));
  write_jump(a.module_find, reinterpret_cast<const void*>(&engine_module_find));
  write_jump(a.name_prepare, reinterpret_cast<const void*>(&engine_name_prepare));
  write_jump(a.name_make, reinterpret_cast<const void*>(&engine_name_make));
  write_jump(a.mount_pak_handler, reinterpret_cast<const void*>(&engine_mount_pak_handler));
  write_jump(a.unmount_pak_handler, reinterpret_cast<const void*>(&engine_unmount_pak_handler));
  write_jump(a.frontend_levels_get, reinterpret_cast<const void*>(&engine_frontend_levels_get));
  write_jump(a.frontend_levels_add_row, reinterpret_cast<const void*>(&engine_frontend_levels_add_row));
  *sandbox_variable(&sandbox_addresses::global_allocator) = sandbox_allocator_object();
  sandbox_install_pak_delegates();
  FlushInstructionCache(GetCurrentProcess(), engine_area, area_size);
}
