// The image of the simulation stand-in. A zero-filled array of the DLL's own image covers every
// offset the module relies on; at load it receives the CU4 bytes of the switch sites, the armour
// assignment function with its call of the pick, and a jump from the pick into C++. The code
// pages then become execute-read and the data pages read-only, as a shipped module's would be,
// so that the module has to change protections to write them.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sandbox/simulation/simulation.h"

extern "C" std::uint32_t sim_pick_function(const unsigned char* request, std::uint32_t definition);

namespace {

constexpr std::size_t area_size = 0x1530000;
unsigned char area[area_size];

struct shipped_site {
  std::uint32_t offset;
  std::uint32_t length;
  unsigned char bytes[16];
};

// The CU4 bytes of the eight engine switch sites.
const shipped_site shipped_sites[] = {
    {0xF6DB, 6, {0x41, 0xB8, 0x03, 0x00, 0x00, 0x00}},
    {0x55AF56, 10, {0x48, 0xB8, 0xE0, 0x13, 0x18, 0x00, 0x08, 0x00, 0x00, 0x00}},
    {0x55E8C7, 2, {0x74, 0x31}},
    {0x45B1A3, 10, {0x48, 0xB8, 0xE0, 0x13, 0x18, 0x00, 0x08, 0x00, 0x00, 0x00}},
    {0x2AD2E2, 2, {0x74, 0x36}},
    {0x3F8A8D, 15, {0x48, 0x8D, 0x95, 0x08, 0x50, 0x00, 0x00, 0x48, 0x8B, 0xCB, 0xE8, 0x74, 0x69, 0x35, 0x00}},
    {0x209B5E, 2, {0x74, 0x33}},
    {0xEF18, 6, {0x0F, 0x85, 0x0D, 0x05, 0x00, 0x00}},
};

// The armour assignment, Microsoft x64: request in rcx and definition in edx go on to the pick
// unchanged; the pick's result comes back through ebx. The call starts at +0x182F09, so the
// 8-byte word at +0x182F08 reads F8 E8 22 F8 16 00 8B D8.
const unsigned char armor_caller_code[] = {
    0x53,                          // 182F00 push rbx          (rsp now 16-aligned)
    0x48, 0x83, 0xEC, 0x20,        // 182F01 sub rsp, 20h      (shadow space)
    0x0F, 0x1F, 0x00,              // 182F05 nop dword [rax]
    0xF8,                          // 182F08 clc
    0xE8, 0x22, 0xF8, 0x16, 0x00,  // 182F09 call +2F2730
    0x8B, 0xD8,                    // 182F0E mov ebx, eax
    0x8B, 0xC3,                    // 182F10 mov eax, ebx
    0x48, 0x83, 0xC4, 0x20,        // 182F12 add rsp, 20h
    0x5B,                          // 182F16 pop rbx
    0xC3,                          // 182F17 ret
};

std::uintptr_t image_base() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&area), &self);
  return reinterpret_cast<std::uintptr_t>(self);
}

bool area_covers_every_offset(std::uintptr_t base) {
  auto first = reinterpret_cast<std::uintptr_t>(area);
  return first <= base + 0xEF18 && first + area_size >= base + sim_layout::image_end;
}

void put(std::uintptr_t base, std::uint32_t offset, const void* bytes, std::size_t length) {
  std::memcpy(reinterpret_cast<void*>(base + offset), bytes, length);
}

// mov rax, imm64; jmp rax
void put_jump(std::uintptr_t base, std::uint32_t offset, const void* target) {
  unsigned char code[12] = {0x48, 0xB8};
  auto value = reinterpret_cast<std::uint64_t>(target);
  std::memcpy(code + 2, &value, 8);
  code[10] = 0xFF;
  code[11] = 0xE0;
  put(base, offset, code, sizeof code);
}

bool protect(std::uintptr_t base, std::uint32_t offset, std::size_t length, DWORD protection) {
  DWORD old = 0;
  return VirtualProtect(reinterpret_cast<void*>(base + offset), length, protection, &old) != 0;
}

bool lay_out() {
  std::uintptr_t base = image_base();
  if (!base || !area_covers_every_offset(base)) {
    std::fprintf(stderr, "simulation: the image does not reach every offset\n");
    return false;
  }
  for (const auto& site : shipped_sites) put(base, site.offset, site.bytes, site.length);
  put(base, sim_layout::armor_caller, armor_caller_code, sizeof armor_caller_code);
  put_jump(base, sim_layout::pick, reinterpret_cast<const void*>(&sim_pick_function));

  bool ok = true;
  for (const auto& site : shipped_sites) ok &= protect(base, site.offset, site.length, PAGE_EXECUTE_READ);
  ok &= protect(base, sim_layout::armor_caller, sizeof armor_caller_code, PAGE_EXECUTE_READ);
  ok &= protect(base, sim_layout::pick, 12, PAGE_EXECUTE_READ);
  ok &= protect(base, sim_layout::data_root, sim_layout::reload_folder + sim_layout::text_size - sim_layout::data_root,
                PAGE_READONLY);
  ok &= protect(base, sim_layout::variant_name, 8, PAGE_READONLY);
  FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(base), sim_layout::image_end);
  if (!ok) std::fprintf(stderr, "simulation: cannot protect the code pages\n");
  return ok;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return lay_out() ? TRUE : FALSE;
  return TRUE;
}
