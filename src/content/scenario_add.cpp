// quellix_scenario_add: clones a row of the levels table under a new map code, enters it in
// the row map, the campaign list and the frontend levels subsystem.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "base/utf8_text.h"
#include "content/campaign_list.h"
#include "content/content_status.h"
#include "content/engine_access.h"
#include "content/handlers.h"
#include "content/level_key.h"
#include "content/level_row.h"
#include "content/levels_items.h"
#include "content/requests.h"
#include "content/row_map.h"
#include "content/scenario_records.h"
#include "host/build.h"
#include "host/module.h"
#include "host/refusals.h"
#include "registry/worlds.h"

namespace quellix {
namespace {

constexpr int code_capacity = map_code_max + 1;  // wide characters and the terminator

using frontend_get_fn = void* (*)();
using frontend_add_fn = void (*)(void** subsystem_cell, const void* record, void* row);

// What the frontend levels subsystem is told of a new row.
struct frontend_row_record {
  engine_name name;
  void* row;
  std::uint64_t zero;
};

std::string reply_error(const char* reason) {
  char reply[300];
  std::snprintf(reply, sizeof reply, "error %s", reason);
  return reply;
}

// Every refusal is logged as well as answered, under the code it was asked for.
std::string fail(const char* code, const char* reason) {
  log_refusal(refusal_kind::scenario, "scenario %s: %s", code, reason);
  return reply_error(reason);
}

// A request whose fields cannot be read names no code; the log says which field failed.
std::string refuse_malformed(const char* why) {
  log_refusal(refusal_kind::scenario, "scenario: a malformed scenario_request.txt (%s)", why);
  return "error a malformed scenario_request.txt";
}

// The objects a script named, checked by their shape: the refusal's reply when one is not what
// the add takes it for, else empty.
std::string objects_refusal(const char* code, std::uint64_t table, std::uint64_t list) {
  const std::string reason = scenario_objects_refusal(table, list);
  return reason.empty() ? reason : fail(code, reason.c_str());
}

// The clone and the copy of its code, taken before anything the engine can see changes.
struct clone_blocks {
  void* row = nullptr;
  wchar_t* code = nullptr;
};

void give_back(const clone_blocks& blocks) {
  engine_free(blocks.code);
  engine_free(blocks.row);
}

// Has the frontend take the clone as a new item, unless it holds one with the clone's key.
// The new item takes over the value of the source row's item. Null when all went well;
// `made` tells whether the item is the clone's own.
const char* enter_frontend(const build_record& record, void* subsystem, engine_name name, void* clone,
                           const void* source, bool* made) {
  *made = false;
  const auto* key = static_cast<const unsigned char*>(clone) + level_row_at::key;
  if (levels_item_find(subsystem, key)) return nullptr;
  void* cell = subsystem;
  const frontend_row_record row_record{name, clone, 0};
  engine_address<frontend_add_fn>(record.frontend_levels_add_row)(&cell, &row_record, clone);
  auto* item = static_cast<unsigned char*>(levels_item_find(subsystem, key));
  if (!item) return "the frontend levels subsystem did not take the row";
  *made = true;
  const auto* source_key = static_cast<const unsigned char*>(source) + level_row_at::key;
  if (const auto* source_item = static_cast<const unsigned char*>(levels_item_find(subsystem, source_key))) {
    std::memcpy(item + levels_item_value, source_item + levels_item_value, levels_item_value_size);
  }
  return nullptr;
}

}  // namespace

std::string scenario_add(std::string_view text) {
  const build_record* record = select_build();
  scenario_request request;
  const int fields_read = parse_scenario_request(text, &request);
  static const char* const missing[] = {"no levels table address", "no campaign list address", "no new code",
                                        "no source code"};
  if (fields_read < 4) {
    return refuse_malformed(missing[fields_read]);
  }
  if (request.table == 0 || request.list == 0) {
    return refuse_malformed(request.table == 0 ? "the levels table address is 0" : "the campaign list address is 0");
  }
  char shown_code[request_word_size];
  word_for_message(request.new_code, shown_code);
  if (!is_map_code(request.new_code)) {
    return fail(shown_code, "not a map code");
  }
  const char* new_code = request.new_code.text;
  // Nothing is read or written through a script's address before its object looks right.
  if (std::string refused = objects_refusal(new_code, request.table, request.list); !refused.empty()) return refused;
  auto* table = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.table));
  auto* list = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.list));
  const engine_allocator allocator = module_engine_allocator();

  wchar_t code[code_capacity];
  wchar_t source_code[code_capacity];
  utf8_to_wide(new_code, code, code_capacity);  // 'A'-'Z' and '0'-'9' always convert
  const engine_name name = name_from_string(code);
  char reason[reason_size] = "";

  if (row_map_find(table, name)) {
    if (campaign_list_append(list, table, name, reason, allocator)) {
      clear_refusal(refusal_kind::scenario);
      return "ok present";
    }
    return fail(new_code, reason);
  }

  // A source word longer than a code names no row; the reply shows the word, not a piece.
  const void* source = nullptr;
  if (fits_map_code(request.source_code) && utf8_to_wide(request.source_code.text, source_code, code_capacity)) {
    source = row_map_find(table, name_from_string(source_code));
  }
  char shown_source[request_word_size];
  word_for_message(request.source_code, shown_source);
  if (!source) {
    std::snprintf(reason, sizeof reason, "no %s row to clone", shown_source);
    return fail(new_code, reason);
  }
  if (const shape_result row = level_row_shape(source); row.check != shape_check::ok) {
    std::snprintf(reason, sizeof reason, "the %s row is not a level row (%s)", shown_source, row.why);
    return fail(new_code, reason);
  }

  // Whatever can fail is done or checked before the first change the engine can see.
  void* subsystem = engine_address<frontend_get_fn>(record->frontend_levels_get)();
  if (!subsystem) {
    return fail(new_code, "the frontend levels subsystem is not up");
  }
  wchar_t package[128] = L"/Game/Levels/Halo1/Solo/";
  std::wcscat(package, code);
  std::wcscat(package, L"/");
  std::wcscat(package, code);
  const engine_name package_name = name_from_string(package);
  if (is_none(name) || is_none(package_name)) {
    return fail(new_code, "the engine gave no name for the new code");
  }
  clone_blocks blocks;
  blocks.row = engine_alloc(level_row_size);
  // The clone owns a copy of its code; without it the row would carry a null text with a length.
  const std::size_t code_length = std::wcslen(code) + 1;
  if (blocks.row) blocks.code = static_cast<wchar_t*>(engine_alloc(code_length * sizeof(wchar_t)));
  if (!blocks.row || !blocks.code) {
    give_back(blocks);
    return fail(new_code, "out of memory");
  }
  std::memcpy(blocks.code, code, code_length * sizeof(wchar_t));
  level_clone_fields fields{package_name, name_from_string(code), blocks.code, static_cast<std::int32_t>(code_length),
                            {}};
  level_key(new_code, fields.key);
  level_row_fill_clone(blocks.row, source, fields);
  level_row_raise_shared(blocks.row);

  // From here each step writes through one change, undone whole when a later step fails: after
  // any refused add the engine holds exactly what it held before, and a retry adds in full.
  engine_change change;
  const char* problem = nullptr;
  bool made_item = false;
  if (!row_map_insert(table, name, blocks.row, reason, allocator, change) ||
      !campaign_list_append(list, table, name, reason, allocator, change)) {
    problem = reason;
  } else {
    problem = enter_frontend(*record, subsystem, name, blocks.row, source, &made_item);
  }
  if (problem) {
    change_undo(change, allocator);
    level_row_drop_shared(blocks.row);
    give_back(blocks);
    return fail(new_code, problem);
  }
  change_commit(change, allocator);
  scenario_record kept{};
  std::snprintf(kept.code, sizeof kept.code, "%s", new_code);
  std::snprintf(kept.source, sizeof kept.source, "%s", shown_source);
  kept.name = name;
  kept.table = request.table;
  kept.list = request.list;
  kept.row = blocks.row;
  kept.made_item = made_item;
  const utf8_path world(package);
  // The row stands either way: a pak with the world can still be mounted before the map loads.
  // Before the world index is open nothing is known of the containers, and nothing is claimed.
  if (index_open && !world_path_known(package)) {
    std::snprintf(kept.world_warning, sizeof kept.world_warning, "no container holds %s; mount a pak with it before the map loads",
                  world.c_str());
  }
  note_scenario(kept);
  log_line("scenario %s: row added (cloned from %s), world %s", new_code, shown_source, world.c_str());
  clear_refusal(refusal_kind::scenario);
  if (kept.world_warning[0]) {
    log_line("scenario %s: warning: %s", new_code, kept.world_warning);
    char reply[sizeof kept.world_warning + 32];
    std::snprintf(reply, sizeof reply, "ok added\nwarning %s", kept.world_warning);
    return reply;
  }
  return "ok added";
}

}  // namespace quellix
