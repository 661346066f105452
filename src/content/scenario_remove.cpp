// quellix_scenario_remove: takes back a scenario this module added: its row out of the row map,
// its handles out of the campaign list, the frontend item made for it, all in one change.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "content/campaign_list.h"
#include "content/engine_access.h"
#include "content/handlers.h"
#include "content/level_row.h"
#include "content/levels_items.h"
#include "content/requests.h"
#include "content/row_map.h"
#include "content/scenario_records.h"
#include "host/build.h"
#include "host/module.h"
#include "host/refusals.h"

namespace quellix {
namespace {

using frontend_get_fn = void* (*)();

std::string fail(const char* code, const char* reason) {
  log_refusal(refusal_kind::scenario, "scenario %s: not removed: %s", code, reason);
  char reply[reason_size + 8];
  std::snprintf(reply, sizeof reply, "error %s", reason);
  return reply;
}

std::string refuse_malformed(const char* why) {
  log_refusal(refusal_kind::scenario, "scenario: a malformed remove_request.txt (%s)", why);
  return "error a malformed remove_request.txt";
}

// The refusal's reply when an object the script named is not what the removal takes it for, else
// empty.
std::string objects_refusal(const char* code, std::uint64_t table, std::uint64_t list) {
  const std::string reason = scenario_objects_refusal(table, list);
  return reason.empty() ? reason : fail(code, reason.c_str());
}

}  // namespace

std::string scenario_remove(std::string_view text) {
  const build_record* record = select_build();
  remove_request request;
  const int fields_read = parse_remove_request(text, &request);
  static const char* const missing[] = {"no levels table address", "no campaign list address", "no code"};
  if (fields_read < 3) {
    return refuse_malformed(missing[fields_read]);
  }
  if (request.table == 0 || request.list == 0) {
    return refuse_malformed(request.table == 0 ? "the levels table address is 0" : "the campaign list address is 0");
  }
  char shown[request_word_size];
  word_for_message(request.code, shown);
  if (!is_map_code(request.code)) {
    return fail(shown, "not a map code");
  }
  if (std::string refused = objects_refusal(shown, request.table, request.list); !refused.empty()) return refused;
  auto* table = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.table));
  auto* list = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.list));
  const engine_allocator allocator = module_engine_allocator();

  wchar_t code[map_code_max + 1];
  utf8_to_wide(request.code.text, code, map_code_max + 1);  // 'A'-'Z' and '0'-'9' always convert
  const engine_name name = name_from_string(code);
  char reason[reason_size];
  scenario_record added{};
  const bool ours = find_scenario(request.table, name, &added);
  const std::int32_t slot = row_map_index(table, name);
  if (slot < 0) {
    std::snprintf(reason, sizeof reason, ours ? "the %s row is no longer in the levels table" : "no %s row to remove",
                  shown);
    return fail(shown, reason);
  }
  // Only what this module added goes: a row the game shipped is the game's, whatever its code.
  void* row = row_map_find(table, name);
  if (!ours) {
    std::snprintf(reason, sizeof reason, "%s is a row the game shipped, not one this module added; it stays", shown);
    return fail(shown, reason);
  }
  if (row != added.row) {
    std::snprintf(reason, sizeof reason, "the %s row is not the one this module added; it stays", shown);
    return fail(shown, reason);
  }
  void* subsystem = nullptr;
  if (added.made_item) {
    subsystem = engine_address<frontend_get_fn>(record->frontend_levels_get)();
    if (!subsystem) {
      return fail(shown, "the frontend levels subsystem is not up");
    }
  }

  engine_change change;
  const char* problem = nullptr;
  std::int32_t handles = 0;
  if (!row_map_remove(table, slot, reason, change)) {
    problem = reason;
  } else if ((handles = campaign_list_remove(list, name, change)) < 0) {
    problem = "out of memory";
  } else if (subsystem) {
    const auto* key = static_cast<const unsigned char*>(row) + level_row_at::key;
    if (void* item = levels_item_find(subsystem, key); item && !levels_item_remove(subsystem, item, change)) {
      problem = "out of memory";
    }
  }
  if (problem) {
    change_undo(change, allocator);
    return fail(shown, problem);
  }
  change_commit(change, allocator);
  // The row was the engine's from its add; now nothing leads to it, it goes as the engine's own
  // removal destroys a row: its references, its text, its memory.
  level_row_drop_shared(row);
  engine_free(read_at<void*>(row, level_row_at::code_text));
  engine_free(row);
  forget_scenario(request.table, name);
  log_line("scenario %s: removed (its row, %d campaign handle(s)%s)", shown, handles,
           subsystem ? ", its frontend item" : "");
  clear_refusal(refusal_kind::scenario);
  return "ok removed";
}

}  // namespace quellix
