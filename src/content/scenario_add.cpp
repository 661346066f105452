// quellix_scenario_add: clones a row of the levels table under a new map code, enters it in
// the row map, the campaign list and the frontend levels subsystem.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "bridge/build.h"
#include "bridge/channel.h"
#include "bridge/module.h"
#include "bridge/utf8_text.h"
#include "content/campaign_list.h"
#include "content/engine_access.h"
#include "content/level_key.h"
#include "content/level_row.h"
#include "content/levels_items.h"
#include "content/requests.h"
#include "content/row_map.h"

namespace {

constexpr const char* reply_name = "scenario_reply.txt";
constexpr int code_capacity = map_code_max + 1;  // wide characters and the terminator

using frontend_get_fn = void* (*)();
using frontend_add_fn = void (*)(void** subsystem_cell, const void* record, void* row);

// What the frontend levels subsystem is told of a new row.
struct frontend_row_record {
  engine_name name;
  void* row;
  std::uint64_t zero;
};

void reply_error(const char* reason) {
  char reply[300];
  std::snprintf(reply, sizeof reply, "error %s", reason);
  write_reply(reply_name, reply);
}

// A failure once the clone exists is logged as well as answered.
void fail(const char* code, const char* reason) {
  log_line("scenario %s: %s", code, reason);
  reply_error(reason);
}

// Has the frontend take the clone as a new item, unless it holds one with the clone's key.
// The new item takes over the value of the source row's item. Null when all went well.
const char* enter_frontend(const build_record& record, engine_name name, void* clone, const void* source) {
  void* subsystem = engine_address<frontend_get_fn>(record.frontend_levels_get)();
  if (!subsystem) return "the frontend levels subsystem is not up";
  const auto* key = static_cast<const unsigned char*>(clone) + level_row_at::key;
  if (levels_item_find(subsystem, key)) return nullptr;
  void* cell = subsystem;
  const frontend_row_record row_record{name, clone, 0};
  engine_address<frontend_add_fn>(record.frontend_levels_add_row)(&cell, &row_record, clone);
  auto* item = static_cast<unsigned char*>(levels_item_find(subsystem, key));
  if (!item) return "the frontend levels subsystem did not take the row";
  const auto* source_key = static_cast<const unsigned char*>(source) + level_row_at::key;
  if (const auto* source_item = static_cast<const unsigned char*>(levels_item_find(subsystem, source_key))) {
    std::memcpy(item + levels_item_value, source_item + levels_item_value, levels_item_value_size);
  }
  return nullptr;
}

}  // namespace

extern "C" int quellix_scenario_add(void*) {
  ensure_started();
  const build_record* record = select_build();
  if (!record) {
    write_reply(reply_name, "error this game build is not one QUELLIX knows");
    return 0;
  }
  std::FILE* stream = open_request_or_reply("scenario_request.txt", reply_name);
  if (!stream) return 0;
  scenario_request request;
  const int fields_read = parse_scenario_request(stream_source(stream), &request);
  std::fclose(stream);
  if (fields_read < 4 || request.table == 0 || request.list == 0) {
    write_reply(reply_name, "error a malformed scenario_request.txt");
    return 0;
  }
  if (!is_map_code(request.new_code)) {
    write_reply(reply_name, "error not a map code");
    return 0;
  }
  const char* new_code = request.new_code.text;
  // Nothing is read or written at a script's address before the memory manager vouches for it.
  const struct {
    std::uint64_t address;
    std::size_t begin, end;
  } objects[] = {{request.table, row_map_at::first_field, row_map_at::end_of_fields},
                 {request.list, campaign_at::first_field, campaign_at::end_of_fields}};
  for (const auto& object : objects) {
    if (!engine_fields_writable(object.address, object.begin, object.end)) {
      char reason[64];
      std::snprintf(reason, sizeof reason, "%llx is not writable engine memory",
                    static_cast<unsigned long long>(object.address));
      fail(new_code, reason);
      return 0;
    }
  }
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
      write_reply(reply_name, "ok present");
    } else {
      reply_error(reason);
    }
    return 0;
  }

  // A source word longer than a code names no row; the reply shows the word, not a piece.
  const void* source = nullptr;
  if (fits_map_code(request.source_code) && utf8_to_wide(request.source_code.text, source_code, code_capacity)) {
    source = row_map_find(table, name_from_string(source_code));
  }
  if (!source) {
    char shown[request_word_size];
    word_for_message(request.source_code, shown);
    std::snprintf(reason, sizeof reason, "no %s row to clone", shown);
    reply_error(reason);
    return 0;
  }

  void* clone = engine_alloc(level_row_size);
  if (!clone) {
    write_reply(reply_name, "error out of memory");
    return 0;
  }
  // The clone owns a copy of its code; without it the row would carry a null text with a
  // length, so the add stops here, before anything is entered or counted.
  const std::size_t code_length = std::wcslen(code) + 1;
  auto* code_copy = static_cast<wchar_t*>(engine_alloc(code_length * sizeof(wchar_t)));
  if (!code_copy) {
    engine_free(clone);
    fail(new_code, "out of memory");
    return 0;
  }
  std::memcpy(code_copy, code, code_length * sizeof(wchar_t));

  wchar_t package[128] = L"/Game/Levels/Halo1/Solo/";
  std::wcscat(package, code);
  std::wcscat(package, L"/");
  std::wcscat(package, code);
  level_clone_fields fields{name_from_string(package), name_from_string(code), code_copy,
                            static_cast<std::int32_t>(code_length), {}};
  level_key(new_code, fields.key);
  level_row_fill_clone(clone, source, fields);
  level_row_raise_shared(clone);

  // A clone the row map did not take belongs to no one: give it back whole, references too.
  if (!row_map_insert(table, name, clone, reason, allocator)) {
    level_row_drop_shared(clone);
    engine_free(code_copy);
    engine_free(clone);
    fail(new_code, reason);
    return 0;
  }
  // From here the row is the engine's; a later failure leaves it in place, and a repeated
  // request finds it present.
  if (!campaign_list_append(list, table, name, reason, allocator)) {
    fail(new_code, reason);
    return 0;
  }
  if (const char* problem = enter_frontend(*record, name, clone, source)) {
    fail(new_code, problem);
    return 0;
  }
  log_line("scenario %s: row added (cloned from %s), world %s", new_code, request.source_code.text,
           utf8_path(package).c_str());
  write_reply(reply_name, "ok added");
  return 0;
}
