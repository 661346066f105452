// The simulation's armour pick, reached from +0x2F2730: a block whose byte 25 is 1 asks for the
// classic variant; any other block gets the definition's own variant.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "sandbox/simulation/simulation.h"

namespace {

constexpr std::uint32_t classic_id = 0x0C1A5510;

std::atomic<std::uint32_t> classic_answer{classic_id};
std::atomic<const void*> last_request{nullptr};
std::atomic<std::uint32_t> pick_count{0};

}  // namespace

extern "C" std::uint32_t sim_pick_function(const unsigned char* request, std::uint32_t definition) {
  last_request.store(request);
  pick_count.fetch_add(1);
  if (request[25] == 1) return classic_answer.load();
  return sim_own_pick(definition);
}

extern "C" __declspec(dllexport) std::uint32_t sim_classic_id() { return classic_id; }

// Lets a test make the classic pick fail (0 or 0xFFFFFFFF), as a simulation without it would.
extern "C" __declspec(dllexport) void sim_set_classic_answer(std::uint32_t id) { classic_answer.store(id); }

extern "C" __declspec(dllexport) const void* sim_last_request() { return last_request.load(); }

extern "C" __declspec(dllexport) std::uint32_t sim_pick_count() { return pick_count.load(); }
