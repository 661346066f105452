/*
 * Finds the simulation module among the process's loaded modules, sizes it from its PE headers,
 * and writes into its pages by lifting their protection only around each copy.
 */
#include "simulation/sim_module.h"

#include <windows.h>

#include <cstring>

namespace quellix {

std::uint8_t* simulation_base() {
  return reinterpret_cast<std::uint8_t*>(GetModuleHandleW(L"HaloSimulation_tag_release.dll"));
}

std::uint64_t simulation_image_size(const std::uint8_t* base) {
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // e_lfanew leads from the DOS header to the NT headers, so base must be the non-null load
  // address of a mapped image.
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.SizeOfImage;
}

bool simulation_reaches(const std::uint8_t* base, std::uint64_t offset, std::uint64_t length) {
  return offset + length <= simulation_image_size(base);
}

bool write_simulation_code(std::uint8_t* at, const void* bytes, std::size_t length) {
  DWORD previous = 0;
  if (!VirtualProtect(at, length, PAGE_EXECUTE_READWRITE, &previous)) return false;
  std::memcpy(at, bytes, length);
  DWORD ignored = 0;
  // A failure to put the old protection back is not reported, because the bytes are already
  // written.
  VirtualProtect(at, length, previous, &ignored);
  FlushInstructionCache(GetCurrentProcess(), at, length);
  return true;
}

bool write_simulation_data(std::uint8_t* at, const void* bytes, std::size_t length) {
  DWORD previous = 0;
  if (!VirtualProtect(at, length, PAGE_READWRITE, &previous)) return false;
  std::memcpy(at, bytes, length);
  DWORD ignored = 0;
  VirtualProtect(at, length, previous, &ignored);
  return true;
}

}  // namespace quellix
