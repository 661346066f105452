// Helpers of the simulation tests that run in the stand-in game (tests/sandbox/simulation_*.cpp):
// a fresh simulation stand-in, its bytes, the log, and a watch on this process's VirtualProtect.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quellix {

// Unloads the stand-in wherever it is loaded and loads it again: a fresh image with CU4 bytes.
std::uint8_t* load_fresh_simulation();
void unload_simulation();

// Bytes of the loaded stand-in, as lower-case hexadecimal, and a write of them whatever the
// page's protection (as another tool would patch it).
std::string sim_hex(std::uint32_t offset, std::size_t count);
void sim_poke(std::uint32_t offset, const std::string& hex);
DWORD sim_protection(std::uint32_t offset);

std::string log_text();  // "" when there is none
void clear_log();
std::vector<std::string> log_lines();

// While one exists, every VirtualProtect and FlushInstructionCache of this executable's code
// (the module is linked in) is recorded; a VirtualProtect of `fail_at` fails.
struct protect_call {
  std::uintptr_t address;
  std::size_t size;
  DWORD protection;
};
struct protect_watch {
  protect_watch();
  ~protect_watch();
  std::vector<protect_call> protects() const;
  std::vector<std::pair<std::uintptr_t, std::size_t>> flushes() const;
  void fail_at(std::uintptr_t address);
};

// A child's checks: prints the failure and counts it; the child returns the count.
int& child_failures();
#define CHILD_EXPECT(condition)                                                        \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::printf("%s:%d: expected %s\n", __FILE__, __LINE__, #condition);             \
      ++child_failures();                                                              \
    }                                                                                  \
  } while (0)

}  // namespace quellix
