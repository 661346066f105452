// The image of the simulation stand-in. A zero-filled array of the DLL's own image covers every
// offset the module relies on; at load it receives the CU4 bytes of the switch sites, the armour
// assignment function with its call of the pick, and a jump from the pick into C++. The code
// pages then become execute-read and the data pages read-only, as a shipped module's would be,
// so that the module has to change protections to write them.
//
// The moved build (built with SIM_MOVED_BUILD, bin/moved/) is the simulation after an update: the
// same bytes at other offsets, its code in an executable section and its texts in a writable one,
// as a compiler lays them out; its image does not reach CU4's offsets. Each site lies inside a
// little function of its own, and code reaches the texts through RIP-relative loads, so that
// signatures find them.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sandbox/simulation/simulation.h"

extern "C" std::uint32_t sim_pick_function(const unsigned char* request, std::uint32_t definition);

#ifdef SIM_MOVED_BUILD
// The moved build's sections: zero-filled at load, not stored in the file.
asm(".section .scode,\"bx\"\n"
    ".balign 4096\n"
    ".globl sim_moved_code\n"
    "sim_moved_code:\n"
    ".space 0x10000\n"
    ".section .sdata,\"bw\"\n"
    ".balign 4096\n"
    ".globl sim_moved_data\n"
    "sim_moved_data:\n"
    ".space 0x1000\n"
    ".text\n");
extern "C" unsigned char sim_moved_code[];
extern "C" unsigned char sim_moved_data[];
#endif

namespace {

#ifndef SIM_MOVED_BUILD
constexpr std::size_t area_size = 0x1530000;
unsigned char area[area_size];
#endif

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

sim_offsets running{};

std::uintptr_t image_base() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&running), &self);
  return reinterpret_cast<std::uintptr_t>(self);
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

std::uint32_t image_stamp(std::uintptr_t base) {
  const auto pe = *reinterpret_cast<const std::int32_t*>(base + 0x3C);
  return *reinterpret_cast<const std::uint32_t*>(base + pe + 8);
}

#ifdef SIM_MOVED_BUILD
std::uint32_t rva_of(std::uintptr_t base, const void* at) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at) - base);
}

void put_rel32(std::uintptr_t base, std::uint32_t operand_at, std::uint32_t target) {
  const auto displacement = static_cast<std::int32_t>(target - (operand_at + 4));
  put(base, operand_at, &displacement, 4);
}

// The moved build: every site in a function of its own (push rbx; mov eax, 1xE0A751h, where x
// is the site; the site's bytes; pop rbx; ret), in another order; the armour assignment and the
// pick's jump; a function that loads the three texts' addresses (mov eax, 20E0A751h;
// lea rcx,[data root]; lea rdx,[reload folder]; lea r8,[variant name]; xor eax,eax; ret).
bool lay_out_moved(std::uintptr_t base) {
  const std::uint32_t code = rva_of(base, sim_moved_code);
  const std::uint32_t data = rva_of(base, sim_moved_data);
  // The code section is execute-read as loaded: writable while it is laid out.
  if (!protect(base, code, 0x10000, PAGE_READWRITE)) return false;
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::uint32_t function = code + 0x1000 + (7 - i) * 0x740 + 0x10 * i;
    const unsigned char head[] = {0x40, 0x53, 0xB8, 0x51, 0xA7, 0xE0, static_cast<unsigned char>(0x10 + i)};
    const unsigned char tail[] = {0x5B, 0xC3};
    put(base, function, head, sizeof head);
    running.sites[i] = function + sizeof head;
    put(base, running.sites[i], shipped_sites[i].bytes, shipped_sites[i].length);
    put(base, running.sites[i] + shipped_sites[i].length, tail, sizeof tail);
  }
  running.armor_caller = code + 0x9000;
  running.call_word = running.armor_caller + 8;
  running.pick = code + 0xA000;
  put(base, running.armor_caller, armor_caller_code, sizeof armor_caller_code);
  put_rel32(base, running.armor_caller + 10, running.pick);
  put_jump(base, running.pick, reinterpret_cast<const void*>(&sim_pick_function));
  running.data_root = data + 0x100;
  running.reload_folder = data + 0x300;
  running.variant_name = data + 0x600;
  const std::uint32_t texts = code + 0xB000;
  static const unsigned char loads[] = {0xB8, 0x51, 0xA7, 0xE0, 0x20, 0x48, 0x8D, 0x0D, 0, 0, 0, 0, 0x48, 0x8D, 0x15,
                                        0,    0,    0,    0,    0x4C, 0x8D, 0x05, 0, 0, 0, 0, 0x33, 0xC0, 0xC3};
  put(base, texts, loads, sizeof loads);
  put_rel32(base, texts + 8, running.data_root);
  put_rel32(base, texts + 15, running.reload_folder);
  put_rel32(base, texts + 22, running.variant_name);

  bool ok = protect(base, code, 0x10000, PAGE_EXECUTE_READ);
  ok &= protect(base, running.data_root, running.reload_folder + sim_layout::text_size - running.data_root, PAGE_READONLY);
  ok &= protect(base, running.variant_name, 8, PAGE_READONLY);
  FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(base + code), 0x10000);
  return ok;
}

bool lay_out() {
  std::uintptr_t base = image_base();
  if (!base || !lay_out_moved(base)) {
    std::fprintf(stderr, "simulation: cannot lay out the moved build's pages\n");
    return false;
  }
  running.timestamp = image_stamp(base);
  return true;
}
#else
bool area_covers_every_offset(std::uintptr_t base) {
  auto first = reinterpret_cast<std::uintptr_t>(area);
  return first <= base + 0xEF18 && first + area_size >= base + sim_layout::image_end;
}

bool lay_out() {
  std::uintptr_t base = image_base();
  if (!base || !area_covers_every_offset(base)) {
    std::fprintf(stderr, "simulation: the image does not reach every offset\n");
    return false;
  }
  for (std::uint32_t i = 0; i < 8; ++i) running.sites[i] = shipped_sites[i].offset;
  running.data_root = sim_layout::data_root;
  running.reload_folder = sim_layout::reload_folder;
  running.variant_name = sim_layout::variant_name;
  running.call_word = sim_layout::call_word;
  running.armor_caller = sim_layout::armor_caller;
  running.pick = sim_layout::pick;
  running.timestamp = image_stamp(base);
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
#endif

}  // namespace

extern "C" __declspec(dllexport) const sim_offsets* sim_build_offsets() { return &running; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return lay_out() ? TRUE : FALSE;
  return TRUE;
}
