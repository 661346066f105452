// quellix_scenario_remove: takes back a scenario this module added: its row out of the row map,
// its handles out of the campaign list, the frontend item made for it, all in one change.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "bridge/build.h"
#include "bridge/channel.h"
#include "bridge/module.h"
#include "bridge/refusals.h"
#include "content/campaign_list.h"
#include "content/engine_access.h"
#include "content/level_row.h"
#include "content/levels_items.h"
#include "content/requests.h"
#include "content/row_map.h"
#include "content/scenario_records.h"

namespace {

constexpr const char* reply_name = "remove_reply.txt";

using frontend_get_fn = void* (*)();

void fail(const char* code, const char* reason) {
  log_refusal(refusal_kind::scenario, "scenario %s: not removed: %s", code, reason);
  char reply[reason_size + 8];
  std::snprintf(reply, sizeof reply, "error %s", reason);
  write_reply(reply_name, reply);
}

void refuse_malformed(const char* why) {
  log_refusal(refusal_kind::scenario, "scenario: a malformed remove_request.txt (%s)", why);
  write_reply(reply_name, "error a malformed remove_request.txt");
}

bool objects_usable(const char* code, std::uint64_t table, std::uint64_t list) {
  const struct {
    shape_result shape;
    std::uint64_t address;
    const char* kind;
  } objects[] = {{levels_table_shape(table), table, "a levels table"},
                 {campaign_list_shape(list, table), list, "a campaign list"}};
  for (const auto& object : objects) {
    if (object.shape.check == shape_check::ok) continue;
    char reason[reason_size];
    char logged[reason_size];
    shape_refusal(object.shape, object.address, object.kind, reason, sizeof reason, logged, sizeof logged);
    fail(code, reason);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int quellix_scenario_remove(void*) {
  ensure_started();
  refusal_call call("quellix_scenario_remove");
  const build_record* record = select_build();
  if (!record) {
    log_refusal(refusal_kind::scenario, "scenario: exe timestamp %08x is no build we have addresses for; nothing removed",
                exe_timestamp());
    write_reply(reply_name, "error this game build is not one QUELLIX knows");
    return 0;
  }
  std::FILE* stream = open_request_or_reply("remove_request.txt", reply_name);
  if (!stream) return 0;
  remove_request request;
  const int fields_read = parse_remove_request(stream_source(stream), &request);
  std::fclose(stream);
  static const char* const missing[] = {"no levels table address", "no campaign list address", "no code"};
  if (fields_read < 3) {
    refuse_malformed(missing[fields_read]);
    return 0;
  }
  if (request.table == 0 || request.list == 0) {
    refuse_malformed(request.table == 0 ? "the levels table address is 0" : "the campaign list address is 0");
    return 0;
  }
  char shown[request_word_size];
  word_for_message(request.code, shown);
  if (!is_map_code(request.code)) {
    fail(shown, "not a map code");
    return 0;
  }
  if (!objects_usable(shown, request.table, request.list)) return 0;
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
    fail(shown, reason);
    return 0;
  }
  // Only what this module added goes: a row the game shipped is the game's, whatever its code.
  void* row = row_map_find(table, name);
  if (!ours) {
    std::snprintf(reason, sizeof reason, "%s is a row the game shipped, not one this module added; it stays", shown);
    fail(shown, reason);
    return 0;
  }
  if (row != added.row) {
    std::snprintf(reason, sizeof reason, "the %s row is not the one this module added; it stays", shown);
    fail(shown, reason);
    return 0;
  }
  void* subsystem = nullptr;
  if (added.made_item) {
    subsystem = engine_address<frontend_get_fn>(record->frontend_levels_get)();
    if (!subsystem) {
      fail(shown, "the frontend levels subsystem is not up");
      return 0;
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
    fail(shown, problem);
    return 0;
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
  write_reply(reply_name, "ok removed");
  return 0;
}
