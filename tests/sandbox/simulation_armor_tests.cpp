// The team armour hook against the stand-in's own armour assignment. The hook lasts for the
// process, so each case runs in a child.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/simulation/sandbox_support.h"
#include "host/module.h"
#include "tests/sandbox/sandbox_test.h"
#include "sandbox/simulation/simulation.h"

extern "C" int quellix_team_armor_on(void*);
extern "C" int quellix_team_armor_off(void*);

namespace quellix {
namespace {

const std::string shipped_word = "f8e822f816008bd8";
const std::string on_line = "team armour: ON, every Spartan wears Mk V Classic";
const std::string off_line = "team armour: off, players wear their own armour";

template <typename Fn>
Fn sim_export(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(sim_layout::file_name), name)));
}

std::uint32_t classic() { return sim_export<sim_classic_id_fn>("sim_classic_id")(); }

// The simulation assigning armour: its own function, through the call at +0x182F09.
std::uint32_t assign(std::uint32_t definition, std::uint8_t byte_25 = 0, const void** block = nullptr) {
  static thread_local unsigned char request[32];
  std::fill(std::begin(request), std::end(request), 0);
  request[25] = byte_25;
  if (block) *block = request;
  auto caller = reinterpret_cast<sim_armor_caller_fn>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(sim_layout::file_name)) +
                                                      sim_layout::armor_caller);
  return caller(request, definition);
}

std::size_t count_lines_starting(const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& line : log_lines()) n += line.rfind(prefix, 0) == 0;
  return n;
}

std::string forced_line(std::uint32_t definition) {
  char line[200];
  std::snprintf(line, sizeof line,
                "team armour: the simulation picked a Spartan's armour; forced variant string id 0x%x (og_001) for definition 0x%x",
                classic(), definition);
  return line;
}

void start_child() {
  ensure_started();
  clear_log();
}

SANDBOX_CHILD(armor_lifecycle) {
  start_child();
  auto base = reinterpret_cast<std::uintptr_t>(load_fresh_simulation());
  CHILD_EXPECT(assign(7) == sim_own_pick(7));
  CHILD_EXPECT(assign(7, 1) == classic());

  quellix_team_armor_on(nullptr);
  auto lines = log_lines();
  CHILD_EXPECT(lines.size() == 2);
  unsigned long long stub = 0;
  CHILD_EXPECT(!lines.empty() && std::sscanf(lines[0].c_str(), "team armour: hook installed, sim +182f09 -> stub %llx -> team_armor_pick", &stub) == 1);
  CHILD_EXPECT(lines.size() == 2 && lines[1] == on_line);
  // The call now reaches the stub: F8 E8 rel32 8B D8, and the stub page is execute-read.
  const std::string word = sim_hex(sim_layout::call_word, 8);
  CHILD_EXPECT(word.substr(0, 4) == "f8e8" && word.substr(12) == "8bd8");
  auto rel = static_cast<std::int32_t>(std::stoul(word.substr(10, 2) + word.substr(8, 2) + word.substr(6, 2) + word.substr(4, 2), nullptr, 16));
  CHILD_EXPECT(base + 0x182F0E + rel == stub);
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(reinterpret_cast<void*>(stub), &info, sizeof info);
  CHILD_EXPECT(info.Protect == PAGE_EXECUTE_READ);
  CHILD_EXPECT(sim_protection(sim_layout::call_word) == PAGE_EXECUTE_READ);

  // Forced while on, whatever the caller asked; logged once.
  for (std::uint32_t definition : {7u, 8u, 0x1234u}) CHILD_EXPECT(assign(definition) == classic());
  CHILD_EXPECT(count_lines_starting("team armour: the simulation picked") == 1);
  CHILD_EXPECT(log_lines().size() == 3 && log_lines()[2] == forced_line(7));

  // On again: nothing installed twice, nothing logged.
  quellix_team_armor_on(nullptr);
  CHILD_EXPECT(sim_hex(sim_layout::call_word, 8) == word);
  CHILD_EXPECT(log_lines().size() == 3);

  // Off: the caller's own arguments go straight through; the hook stays.
  quellix_team_armor_off(nullptr);
  CHILD_EXPECT(log_lines().size() == 4 && log_lines()[3] == off_line);
  const void* block = nullptr;
  CHILD_EXPECT(assign(9, 0, &block) == sim_own_pick(9));
  CHILD_EXPECT(sim_export<sim_last_request_fn>("sim_last_request")() == block);
  CHILD_EXPECT(assign(9, 1) == classic());
  CHILD_EXPECT(sim_hex(sim_layout::call_word, 8) == word);
  quellix_team_armor_off(nullptr);
  CHILD_EXPECT(log_lines().size() == 4);

  // On once more: forced again, the forced pick is not logged a second time.
  quellix_team_armor_on(nullptr);
  CHILD_EXPECT(assign(11) == classic());
  CHILD_EXPECT(log_lines().size() == 5 && log_lines()[4] == on_line);
  return child_failures();
}

SANDBOX_CHILD(armor_off_without_on) {
  start_child();
  load_fresh_simulation();
  quellix_team_armor_off(nullptr);
  CHILD_EXPECT(log_text().empty());
  CHILD_EXPECT(sim_hex(sim_layout::call_word, 8) == shipped_word);
  CHILD_EXPECT(assign(5) == sim_own_pick(5));
  return child_failures();
}

// The classic pick failing (0 or 0xFFFFFFFF): the caller's own request is picked instead.
SANDBOX_CHILD(armor_fallback) {
  start_child();
  load_fresh_simulation();
  quellix_team_armor_on(nullptr);
  auto set_answer = sim_export<sim_set_classic_answer_fn>("sim_set_classic_answer");
  for (std::uint32_t answer : {0u, 0xFFFFFFFFu}) {
    set_answer(answer);
    std::uint32_t before = sim_export<sim_pick_count_fn>("sim_pick_count")();
    const void* block = nullptr;
    CHILD_EXPECT(assign(21, 0, &block) == sim_own_pick(21));
    CHILD_EXPECT(sim_export<sim_pick_count_fn>("sim_pick_count")() == before + 2);  // forced, then the caller's
    CHILD_EXPECT(sim_export<sim_last_request_fn>("sim_last_request")() == block);
    CHILD_EXPECT(assign(22, 1) == answer);  // the caller's own block asks for the classic one
  }
  CHILD_EXPECT(count_lines_starting("team armour: the simulation picked") == 0);
  set_answer(classic());
  CHILD_EXPECT(assign(23) == classic());
  CHILD_EXPECT(count_lines_starting("team armour: the simulation picked") == 1);
  return child_failures();
}

// Another tool changed the call, or another build: refused once, the code left as it was.
SANDBOX_CHILD(armor_changed_word) {
  start_child();
  load_fresh_simulation();
  sim_poke(sim_layout::call_word, "f8e8001000008bd8");  // F8 E8 00 10 00 00 8B D8: a call elsewhere
  const std::string word = sim_hex(sim_layout::call_word, 8);
  quellix_team_armor_on(nullptr);
  CHILD_EXPECT(log_lines() == std::vector<std::string>{"team armour: refused, sim +182f08 holds d88b00001000e8f8, not "
                                                       "CU4's call of 0x2f2730; players keep their own armour and the "
                                                       "Lua swaps it"});
  CHILD_EXPECT(sim_hex(sim_layout::call_word, 8) == word);
  quellix_team_armor_on(nullptr);  // the refusal is kept: quiet
  quellix_team_armor_off(nullptr);
  CHILD_EXPECT(log_lines().size() == 1);
  CHILD_EXPECT(sim_hex(sim_layout::call_word, 8) == word);
  return child_failures();
}

SANDBOX_CHILD(armor_not_loaded_then_loaded) {
  start_child();
  unload_simulation();
  quellix_team_armor_on(nullptr);
  quellix_team_armor_on(nullptr);
  CHILD_EXPECT(log_lines() == std::vector<std::string>(2, "team armour: the simulation DLL is not loaded"));
  load_fresh_simulation();
  quellix_team_armor_on(nullptr);
  CHILD_EXPECT(count_lines_starting("team armour: hook installed") == 1);
  CHILD_EXPECT(assign(3) == classic());
  return child_failures();
}

SANDBOX_CHILD(armor_protect_fails) {
  start_child();
  auto base = reinterpret_cast<std::uintptr_t>(load_fresh_simulation());
  {
    protect_watch watch;
    watch.fail_at(base + sim_layout::call_word);
    quellix_team_armor_on(nullptr);
  }
  CHILD_EXPECT(log_lines() == std::vector<std::string>{"team armour: refused, VirtualProtect failed at sim +182f08"});
  CHILD_EXPECT(sim_hex(sim_layout::call_word, 8) == shipped_word);
  CHILD_EXPECT(assign(4) == sim_own_pick(4));
  quellix_team_armor_on(nullptr);
  CHILD_EXPECT(log_lines().size() == 1);
  return child_failures();
}

// Several simulation threads picking at once while the override is on: one log line.
SANDBOX_CHILD(armor_threads) {
  start_child();
  load_fresh_simulation();
  quellix_team_armor_on(nullptr);
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 2000; ++i) {
        if (assign(static_cast<std::uint32_t>(t * 10000 + i)) != classic()) ++wrong;
      }
    });
  }
  go.store(true);
  for (auto& thread : threads) thread.join();
  CHILD_EXPECT(wrong.load() == 0);
  CHILD_EXPECT(count_lines_starting("team armour: the simulation picked") == 1);
  return child_failures();
}

TEST(TeamArmour, HookInProcess) {
  const char* const children[] = {"armor_lifecycle",   "armor_off_without_on",        "armor_fallback",
                                  "armor_changed_word", "armor_not_loaded_then_loaded", "armor_protect_fails",
                                  "armor_threads"};
  for (const char* name : children) {
    child_result result = run_child(name);
    EXPECT_EQ(result.status, 0) << name << "\n" << result.output;
  }
}

}  // namespace
}  // namespace quellix
