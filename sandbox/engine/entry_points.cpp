// The engine's code and variables, laid out as a compiler and linker lay out a game: each entry
// point a function body of its own in an executable section (its own prologue, a call to the
// stand-in's implementation, its epilogue), and the variables in a writable data section, reached
// from engine code through RIP-relative loads. A build puts the same code at its own addresses.
#include "sandbox/engine/entry_points.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

// Sections of their own, zero-filled at load and not stored in the file: exe base plus any
// address of a build lands in them, as in the real game. The code section is executable and
// read-only as the game's code is; the data section is writable.
asm(".section .ecode,\"bx\"\n"
    ".balign 4096\n"
    ".globl sandbox_engine_code\n"
    "sandbox_engine_code:\n"
    ".space 0xA000000\n"
    ".section .evars,\"bw\"\n"
    ".balign 4096\n"
    ".globl sandbox_engine_data\n"
    "sandbox_engine_data:\n"
    ".space 0x3500000\n"
    ".text\n");
extern "C" unsigned char sandbox_engine_code[];
extern "C" unsigned char sandbox_engine_data[];

namespace {

constexpr std::size_t code_size = 0xA000000;
constexpr std::size_t data_size = 0x3500000;

const sandbox_addresses* installed = nullptr;

std::uintptr_t image_base() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)); }

unsigned char* in_area(std::uint32_t rva, std::size_t width, unsigned char* area, std::size_t size, const char* what) {
  auto address = image_base() + rva;
  auto start = reinterpret_cast<std::uintptr_t>(area);
  if (address < start || address + width > start + size) {
    std::fprintf(stderr, "sandbox: rva %#x lies outside the engine's %s section\n", rva, what);
    std::abort();
  }
  return reinterpret_cast<unsigned char*>(address);
}

struct fixup {
  std::size_t at;         // the 32-bit relative operand's offset in the body
  std::uintptr_t target;  // what it reaches
};

std::uintptr_t function_address(const void* f) { return reinterpret_cast<std::uintptr_t>(f); }
std::uintptr_t variable_address(std::uint32_t rva) { return image_base() + rva; }

void emit(std::uint32_t rva, std::initializer_list<std::uint8_t> bytes, std::initializer_list<fixup> fixups) {
  unsigned char* code = in_area(rva, bytes.size(), sandbox_engine_code, code_size, "code");
  std::memcpy(code, std::data(bytes), bytes.size());
  for (const fixup& f : fixups) {
    const auto next = reinterpret_cast<std::intptr_t>(code + f.at + 4);
    const std::intptr_t distance = static_cast<std::intptr_t>(f.target) - next;
    if (distance != static_cast<std::int32_t>(distance)) {
      std::fprintf(stderr, "sandbox: rva %#x cannot reach %p with a 32-bit operand\n", rva, reinterpret_cast<void*>(f.target));
      std::abort();
    }
    const auto operand = static_cast<std::int32_t>(distance);
    std::memcpy(code + f.at, &operand, 4);
  }
}

// Engine code that is no entry point of the module, but reads the variables as the engine does:
// running a pak delegate, and the allocator's malloc and free. They follow the last entry point.
std::uint32_t helper_rva(const sandbox_addresses& a, int n) { return a.frontend_levels_add_row + 0x100 + 0x40 * n; }

void write_code(const sandbox_addresses& a) {
  const auto call = [](const void* f) { return function_address(f); };
  // sub rsp,48h; call; add rsp,48h; ret
  emit(a.module_manager_get, {0x48, 0x83, 0xEC, 0x48, 0xE8, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x48, 0xC3},
       {{5, call(reinterpret_cast<const void*>(&engine_module_manager_get))}});
  // test rcx,rcx; je null; sub rsp,28h; call; add rsp,28h; ret; null: xor eax,eax; ret
  emit(a.module_find, {0x48, 0x85, 0xC9, 0x74, 0x0E, 0x48, 0x83, 0xEC, 0x28, 0xE8, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x28, 0xC3, 0x33, 0xC0, 0xC3},
       {{10, call(reinterpret_cast<const void*>(&engine_module_find))}});
  // mov [rsp+8],rbx; push rdi; sub rsp,20h; mov rdi,rdx; mov rbx,rcx; mov rdx,rdi; mov rcx,rbx; call;
  // mov rbx,[rsp+30h]; add rsp,20h; pop rdi; ret
  emit(a.name_prepare, {0x48, 0x89, 0x5C, 0x24, 0x08, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0xFA, 0x48, 0x8B, 0xD9, 0x48, 0x8B,
                        0xD7, 0x48, 0x8B, 0xCB, 0xE8, 0, 0, 0, 0, 0x48, 0x8B, 0x5C, 0x24, 0x30, 0x48, 0x83, 0xC4, 0x20, 0x5F, 0xC3},
       {{23, call(reinterpret_cast<const void*>(&engine_name_prepare))}});
  // push rbx; sub rsp,20h; mov rbx,rcx; call; mov rax,rbx; add rsp,20h; pop rbx; ret
  emit(a.name_make, {0x40, 0x53, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0xD9, 0xE8, 0, 0, 0, 0, 0x48, 0x8B, 0xC3, 0x48, 0x83, 0xC4, 0x20,
                     0x5B, 0xC3},
       {{10, call(reinterpret_cast<const void*>(&engine_name_make))}});
  // mov [rsp+10h],rbx; mov [rsp+18h],rsi; push rdi; sub rsp,20h; call; mov rbx,[rsp+38h];
  // mov rsi,[rsp+40h]; add rsp,20h; pop rdi; ret
  emit(a.mount_pak_handler, {0x48, 0x89, 0x5C, 0x24, 0x10, 0x48, 0x89, 0x74, 0x24, 0x18, 0x57, 0x48, 0x83, 0xEC, 0x20, 0xE8, 0, 0, 0, 0,
                             0x48, 0x8B, 0x5C, 0x24, 0x38, 0x48, 0x8B, 0x74, 0x24, 0x40, 0x48, 0x83, 0xC4, 0x20, 0x5F, 0xC3},
       {{16, call(reinterpret_cast<const void*>(&engine_mount_pak_handler))}});
  // mov [rsp+8],rbx; push rdi; sub rsp,30h; call; movzx eax,al; mov rbx,[rsp+40h]; add rsp,30h; pop rdi; ret
  emit(a.unmount_pak_handler, {0x48, 0x89, 0x5C, 0x24, 0x08, 0x57, 0x48, 0x83, 0xEC, 0x30, 0xE8, 0, 0, 0, 0, 0x0F, 0xB6, 0xC0, 0x48,
                               0x8B, 0x5C, 0x24, 0x40, 0x48, 0x83, 0xC4, 0x30, 0x5F, 0xC3},
       {{11, call(reinterpret_cast<const void*>(&engine_unmount_pak_handler))}});
  // sub rsp,58h; call; test rax,rax; add rsp,58h; ret
  emit(a.frontend_levels_get, {0x48, 0x83, 0xEC, 0x58, 0xE8, 0, 0, 0, 0, 0x48, 0x85, 0xC0, 0x48, 0x83, 0xC4, 0x58, 0xC3},
       {{5, call(reinterpret_cast<const void*>(&engine_frontend_levels_get))}});
  // mov [rsp+8],rbx; mov [rsp+10h],rbp; push rsi; sub rsp,40h; mov rsi,r8; call; mov rbx,[rsp+50h];
  // mov rbp,[rsp+58h]; add rsp,40h; pop rsi; ret
  emit(a.frontend_levels_add_row, {0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x89, 0x6C, 0x24, 0x10, 0x56, 0x48, 0x83, 0xEC, 0x40, 0x49,
                                   0x8B, 0xF0, 0xE8, 0, 0, 0, 0, 0x48, 0x8B, 0x5C, 0x24, 0x50, 0x48, 0x8B, 0x6C, 0x24, 0x58, 0x48,
                                   0x83, 0xC4, 0x40, 0x5E, 0xC3},
       {{19, call(reinterpret_cast<const void*>(&engine_frontend_levels_add_row))}});

  // Run the MountPak delegate with a path: mov rax,[rip+delegate]; test rax,rax; je none;
  // mov rdx,rcx; mov rcx,[rax+18h]; mov r8d,-1; jmp [rax+20h]; none: xor eax,eax; ret
  emit(helper_rva(a, 0), {0x48, 0x8B, 0x05, 0, 0, 0, 0, 0x48, 0x85, 0xC0, 0x74, 0x10, 0x48, 0x8B, 0xD1, 0x48, 0x8B, 0x48, 0x18, 0x41,
                          0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x60, 0x20, 0x33, 0xC0, 0xC3},
       {{3, variable_address(a.mount_pak_delegate)}});
  // The same for UnmountPak, without the order: ... none: xor al,al; ret
  emit(helper_rva(a, 1), {0x48, 0x8B, 0x05, 0, 0, 0, 0, 0x48, 0x85, 0xC0, 0x74, 0x0A, 0x48, 0x8B, 0xD1, 0x48, 0x8B, 0x48, 0x18, 0xFF,
                          0x60, 0x20, 0x32, 0xC0, 0xC3},
       {{3, variable_address(a.unmount_pak_delegate)}});
  // malloc(size, alignment): sub rsp,28h; mov r8,rdx; mov rdx,rcx; mov rcx,[rip+allocator];
  // mov rax,[rcx]; call [rax+28h]; add rsp,28h; ret
  emit(helper_rva(a, 2), {0x48, 0x83, 0xEC, 0x28, 0x4C, 0x8B, 0xC2, 0x48, 0x8B, 0xD1, 0x48, 0x8B, 0x0D, 0, 0, 0, 0, 0x48, 0x8B, 0x01,
                          0xFF, 0x50, 0x28, 0x48, 0x83, 0xC4, 0x28, 0xC3},
       {{13, variable_address(a.global_allocator)}});
  // free(block): mov rdx,rcx; mov rcx,[rip+allocator]; test rcx,rcx; je out; mov rax,[rcx];
  // jmp [rax+48h]; out: ret
  emit(helper_rva(a, 3), {0x48, 0x8B, 0xD1, 0x48, 0x8B, 0x0D, 0, 0, 0, 0, 0x48, 0x85, 0xC9, 0x74, 0x06, 0x48, 0x8B, 0x01, 0xFF, 0x60,
                          0x48, 0xC3},
       {{6, variable_address(a.global_allocator)}});
}

}  // namespace

void** sandbox_variable(std::uint32_t sandbox_addresses::*field) {
  if (!installed) return nullptr;
  return reinterpret_cast<void**>(in_area(installed->*field, sizeof(void*), sandbox_engine_data, data_size, "data"));
}

void install_entry_points(const sandbox_addresses& a) {
  DWORD old = 0;
  if (!VirtualProtect(sandbox_engine_code, code_size, PAGE_READWRITE, &old)) {
    std::fprintf(stderr, "sandbox: cannot write the engine's code section\n");
    std::abort();
  }
  installed = &a;
  write_code(a);
  if (!VirtualProtect(sandbox_engine_code, code_size, PAGE_EXECUTE_READ, &old)) {
    std::fprintf(stderr, "sandbox: cannot make the engine's code section executable again\n");
    std::abort();
  }
  FlushInstructionCache(GetCurrentProcess(), sandbox_engine_code, code_size);
  *sandbox_variable(&sandbox_addresses::global_allocator) = sandbox_allocator_object();
  sandbox_install_pak_delegates();
}

const unsigned char* sandbox_engine_code_area(std::size_t* size) {
  *size = code_size;
  return sandbox_engine_code;
}
