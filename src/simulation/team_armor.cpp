/*
 * Redirects the simulation module's single call of its armour pick so that, while the override is
 * on, each pick first asks for the classic variant. install_team_armor checks the 8-byte call word
 * at the layout's offset. For the known layout it must match armor_call_word; otherwise it must be
 * a call whose target lies in executable code. It then builds a stub on a page within reach,
 * computes the patched word and swaps it in with one interlocked compare-exchange. team_armor_pick
 * runs behind the stub and reads the flag that the exported on and off switches set. hook_state
 * makes the install run once per process, except after a missing module.
 */
#include "simulation/team_armor.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "host/module.h"
#include "host/records_source.h"
#include "host/refusals.h"
#include "records/resolve.h"
#include "simulation/armor_call.h"
#include "simulation/sim_layout.h"
#include "simulation/sim_module.h"

namespace quellix {
namespace {

using pick_function = std::uint32_t (*)(const void* request, std::uint32_t definition);

// untried lets install_team_armor do its work; installed and refused make every later call return
// at once with the same answer.
constexpr int hook_untried = 0;
constexpr int hook_installed = 1;
constexpr int hook_refused = 2;

int hook_state = hook_untried;  // only the exports touch it
// Read on every pick, from whichever simulation thread makes it, hence atomic; 0 passes each pick
// straight through.
std::atomic<std::int32_t> team_armor_enabled{0};
// Flips from 0 to 1 by compare-exchange at the first forced pick only, so racing threads log a
// single line per process.
std::atomic<std::int32_t> pick_logged{0};
// Stored before the call word is swapped, so any thread that reaches the stub already finds the
// original pick here.
std::atomic<pick_function> saved_pick{nullptr};

// The forced request is 32 zero bytes with byte 25 set to 1, given to the pick in place of the
// caller's request.
constexpr std::size_t forced_request_size = 32;
constexpr std::size_t classic_request_byte = 25;

// Whether the call of another build reaches code of the simulation: a function in an executable
// section of its image.
bool pick_in_code(const std::uint8_t* base, std::int64_t offset) {
  pe_headers headers;
  std::string reason;
  // The offset must fit an unsigned 32-bit image offset. A negative target such as -5 is false
  // before any header is read.
  if (offset < 0 || offset > 0xFFFFFFFF || !loaded_image_headers(base, &headers, &reason)) return false;
  // An empty result from check_address means the offset was accepted as a function entry in the
  // image.
  return check_address(headers, static_cast<std::uint32_t>(offset), {"pick", entry_kind::function, 1}).empty();
}

// Logs, marks the hook refused for the process and returns false, so a caller can return its
// result directly; it is also called just before refuse_with_stub to log its line.
bool refuse_no_stub_memory() {
  log_refusal(refusal_kind::armor, "team armour: refused, no memory for the stub within reach of the simulation");
  hook_state = hook_refused;
  return false;
}

// A refusal after the stub page was taken gives it back: the call word was never swapped, so no
// thread can be on its way into it.
bool refuse_with_stub(void* stub) {
  // MEM_RELEASE with size 0 frees the whole region VirtualAlloc reserved for the stub.
  VirtualFree(stub, 0, MEM_RELEASE);
  hook_state = hook_refused;
  return false;
}

// find_stub_page is given the call's address, the allocation granularity VirtualAlloc rounds
// reservations to, and a try at one candidate. The try reserves and commits one read-write page
// there, and VirtualAlloc yields null when that address is taken.
void* allocate_stub_page(std::uint64_t call_address) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return find_stub_page(call_address, info.dwAllocationGranularity, [](std::uint64_t address) {
    return VirtualAlloc(reinterpret_cast<void*>(address), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  });
}

}  // namespace

std::uint32_t team_armor_pick(const void* request, std::uint32_t definition) {
  pick_function pick = saved_pick.load();
  // With the override off, the call behaves exactly as the unpatched one.
  if (team_armor_enabled.load() == 0) return pick(request, definition);
  unsigned char forced[forced_request_size] = {};
  forced[classic_request_byte] = 1;
  std::uint32_t id = pick(forced, definition);
  // 0 and 0xFFFFFFFF count as no forced variant, and the caller's own request is picked instead,
  // so that case calls the pick twice.
  if (id == 0 || id == 0xFFFFFFFFu) return pick(request, definition);
  std::int32_t not_yet = 0;
  if (pick_logged.compare_exchange_strong(not_yet, 1)) {
    log_line_later("team armour: the simulation picked a Spartan's armour; forced variant string id 0x%x (og_001) "
                   "for definition 0x%x",
                   id, definition);
  }
  return id;
}

bool install_team_armor() {
  if (hook_state == hook_installed) return true;
  if (hook_state == hook_refused) return false;
  std::uint8_t* base = simulation_base();
  // Logged without setting hook_state, so the next switch-on tries again once the module is
  // loaded.
  if (!base) {
    log_refusal(refusal_kind::armor, "team armour: the simulation DLL is not loaded");
    return false;
  }
  const simulation_layout layout = simulation_layout_at(base);
  const std::uint32_t word_offset = layout.armor_call_word;
  auto word = reinterpret_cast<volatile LONG64*>(base + word_offset);
  std::uint64_t found = 0;
  // InterlockedCompareExchange64 needs an 8-byte aligned word, so an unaligned one is refused in
  // both layouts.
  bool aligned = reinterpret_cast<std::uintptr_t>(word) % 8 == 0;
  // The word is read only when all 8 bytes lie within the module; otherwise found stays 0 and
  // fails the checks below.
  if (simulation_reaches(base, word_offset, 8)) found = static_cast<std::uint64_t>(*word);
  std::uint64_t expected = armor_call_word;
  std::int64_t pick_offset = armor_pick_offset;
  // With record_line 0 the word must equal armor_call_word exactly, and the pick lies at
  // armor_pick_offset.
  if (layout.record_line == 0) {
    if (!aligned || found != armor_call_word) {
      log_refusal(refusal_kind::armor, "team armour: refused, sim +%x holds %016llx, not CU4's call of 0x%x; players keep their own armour and "
               "the Lua swaps it",
               word_offset, static_cast<unsigned long long>(found), armor_pick_offset);
      hook_state = hook_refused;
      return false;
    }
  } else {
    // Another build: CU4's bytes around a call of its own, which must reach code of the module.
    expected = found;
    // expected becomes the word as read, so the swap below fails if anything changes it in
    // between. The pick's offset comes from the call's own target.
    pick_offset = armor_call_target(found, word_offset);
    if (!aligned || !armor_call_shape(found) || !pick_in_code(base, pick_offset)) {
      log_refusal(refusal_kind::armor, "team armour: refused, sim +%x holds %016llx, not a call of the armour pick%s; players keep their own "
               "armour and the Lua swaps it",
               word_offset, static_cast<unsigned long long>(found), layout_entry_source(layout, simulation_armor_call_word).c_str());
      hook_state = hook_refused;
      return false;
    }
  }

  // The call is taken to start one byte into the word; both the stub search and the patched word
  // use that address.
  const std::uint32_t call_offset = word_offset + 1;
  auto call_address = reinterpret_cast<std::uint64_t>(base) + call_offset;
  void* stub = allocate_stub_page(call_address);
  if (!stub) return refuse_no_stub_memory();
  std::uint8_t code[armor_stub_size];
  // The stub is assembled locally, copied to the read-write page, then made execute-read before
  // anything can jump to it.
  write_armor_stub(code, reinterpret_cast<std::uint64_t>(&team_armor_pick));
  std::memcpy(stub, code, sizeof code);
  DWORD previous = 0;
  if (!VirtualProtect(stub, 4096, PAGE_EXECUTE_READ, &previous)) {
    refuse_no_stub_memory();
    return refuse_with_stub(stub);
  }
  FlushInstructionCache(GetCurrentProcess(), stub, armor_stub_size);
  std::uint64_t patched = 0;
  // Computes the replacement word from the call's address and the stub's address; on failure the
  // word is never touched.
  if (!patched_armor_call_word(call_address, reinterpret_cast<std::uint64_t>(stub), &patched)) {
    refuse_no_stub_memory();
    return refuse_with_stub(stub);
  }

  saved_pick.store(reinterpret_cast<pick_function>(base + pick_offset));
  // previous is reused here so that the old protection of the word's page can be restored after
  // the swap.
  if (!VirtualProtect(const_cast<LONG64*>(word), 8, PAGE_EXECUTE_READWRITE, &previous)) {
    log_refusal(refusal_kind::armor, "team armour: refused, VirtualProtect failed at sim +%x", word_offset);
    return refuse_with_stub(stub);
  }
  // One locked swap: a thread passing the call sees the old call or the new one, never a mix.
  auto before = static_cast<std::uint64_t>(InterlockedCompareExchange64(word, static_cast<LONG64>(patched),
                                                                        static_cast<LONG64>(expected)));
  DWORD ignored = 0;
  // Restored whether or not the swap took place; the flush makes the processor fetch the word as
  // it now stands.
  VirtualProtect(const_cast<LONG64*>(word), 8, previous, &ignored);
  FlushInstructionCache(GetCurrentProcess(), const_cast<LONG64*>(word), 8);
  // A mismatch means the swap stored nothing, so no thread can be using the stub and it can be
  // freed.
  if (before != expected) {
    log_refusal(refusal_kind::armor, "team armour: refused, sim +%x changed under the install (%016llx)", word_offset,
             static_cast<unsigned long long>(before));
    return refuse_with_stub(stub);
  }
  hook_state = hook_installed;
  log_line("team armour: hook installed, sim +%x -> stub %p -> team_armor_pick", call_offset, stub);
  return true;
}

namespace {

// Always returns 0. A successful install clears the recorded refusal, and only the switch from 0
// to 1 logs.
int team_armor_on(void*) {
  ensure_started();
  refusal_call call("quellix_team_armor_on");
  if (install_team_armor()) {
    clear_refusal(refusal_kind::armor);
    if (team_armor_enabled.exchange(1) == 0) log_line("team armour: ON, every Spartan wears Mk V Classic");
  } else if (last_refusal_of(refusal_kind::armor).sequence == 0) {
    // Refused at an earlier call, whose line the log has: the caller still learns why not.
    note_refusal(refusal_kind::armor,
                 "team armour: refused earlier in this process (see map_registry.log); players keep their own armour");
  }
  return 0;
}

// Only clears the flag: the hook stays in place and team_armor_pick then passes every call
// through.
int team_armor_off(void*) {
  ensure_started();
  if (team_armor_enabled.exchange(0) != 0) log_line("team armour: off, players wear their own armour");
  clear_refusal(refusal_kind::armor);
  return 0;
}

}  // namespace

bool team_armor_is_on() { return team_armor_enabled.load() != 0; }

}  // namespace quellix

// The exports, global and with C linkage: their names are the ones scripts call (exports.txt).
extern "C" int quellix_team_armor_on(void* state) { return quellix::team_armor_on(state); }
// The off export needs no install, so it works even after a refusal.
extern "C" int quellix_team_armor_off(void* state) { return quellix::team_armor_off(state); }
