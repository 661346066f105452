/*
 * Maps each handler name to its function, its request and reply files and its refusals, and runs a
 * handler either on a request already in memory (run_handler) or from its request file to its
 * reply file (run_file_handler). Both paths find the row and then ask refusal_before_request
 * whether the handler may run here. Only an empty answer lets the handler itself be called. A
 * bad_alloc anywhere on the way becomes a fixed error reply instead of leaving the call.
 */
#include "exports/handler_table.h"

#include <cstdio>
#include <new>

#include "content/handlers.h"
#include "exports/status.h"
#include "host/build.h"
#include "host/module.h"
#include "host/reply_files.h"
#include "registry/handlers.h"
#include "simulation/handlers.h"

namespace quellix {
namespace {

// Each handler that needs a known build names its refusal kind, log topic, past-tense word and
// reply; the add and remove handlers share the scenario kind.
constexpr unknown_build_refusal mount_refusal{
    refusal_kind::mount, "mount", "mounted",
    "error this game build is not one QUELLIX knows; maps cannot be mounted live"};
constexpr unknown_build_refusal unmount_refusal{refusal_kind::unmount, "unmount", "unmounted",
                                                "error this game build is not one QUELLIX knows"};
constexpr unknown_build_refusal scenario_refusal{refusal_kind::scenario, "scenario", "added",
                                                 "error this game build is not one QUELLIX knows"};
constexpr unknown_build_refusal remove_refusal{refusal_kind::scenario, "scenario", "removed",
                                               "error this game build is not one QUELLIX knows"};
constexpr unknown_build_refusal place_refusal{refusal_kind::place, "place", "moved",
                                              "error this game build is not one QUELLIX knows"};

// Searched in this order by quellix_map_call.
const handler_row handlers[] = {
    {"quellix_worlds_known", "world_request.txt", "world_reply.txt", worlds_known, nullptr, worlds_known_refusal},
    {"quellix_mount_paks", "mount_request.txt", "mount_reply.txt", mount_paks, &mount_refusal, nullptr},
    {"quellix_unmount_paks", "unmount_request.txt", "unmount_reply.txt", unmount_paks, &unmount_refusal, nullptr},
    {"quellix_scenario_add", "scenario_request.txt", "scenario_reply.txt", scenario_add, &scenario_refusal, nullptr},
    {"quellix_scenario_place", "place_request.txt", "place_reply.txt", scenario_place, &place_refusal, nullptr},
    {"quellix_scenario_remove", "remove_request.txt", "remove_reply.txt", scenario_remove, &remove_refusal, nullptr},
    {"quellix_status", "status_request.txt", "status_reply.txt", status, nullptr, nullptr},
    {"quellix_unstage", "unstage_request.txt", "unstage_reply.txt", unstage, nullptr, nullptr},
};

// The reply of a handler that cannot run here, or empty when it can.
std::string refusal_before_request(const handler_row& row) {
  ensure_started();
  bool still_matching = false;
  // A build that is still being matched gets the build_still_matching reply instead of the
  // unknown-build one.
  if (const unknown_build_refusal* need = row.needs_known_build; need && !select_build(&still_matching)) {
    if (still_matching) {
      log_refusal(need->kind, "%s: %s; nothing %s", need->topic, build_still_matching, need->done);
      return std::string("error ") + build_still_matching;
    }
    // Otherwise the log names the exe's timestamp in eight hex digits.
    log_refusal(need->kind, "%s: exe timestamp %08x is no build we have addresses for; nothing %s", need->topic,
                exe_timestamp(), need->done);
    return need->reply;
  }
  // The row's own refusal is asked only after the build check has passed or was not needed. A null
  // one means the handler can always run.
  return row.refusal ? row.refusal() : std::string();
}

}  // namespace

// Compares the whole name against each row in table order, so a prefix or a name with extra bytes
// finds nothing.
const handler_row* find_handler(std::string_view name) {
  for (const handler_row& row : handlers) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

std::string run_handler(const handler_row& row, std::string_view request) {
  refusal_call call(row.name);
  try {
    std::string refused = refusal_before_request(row);
    if (!refused.empty()) return refused;
    return row.handler(request);
  } catch (const std::bad_alloc&) {
    log_line("%s: no memory for the reply", row.name);
    return "error no memory for the reply";
  }
}

void run_file_handler(const char* name) {
  const handler_row* row = find_handler(name);
  // An unknown name writes no reply file at all.
  if (!row) return;
  refusal_call call(row->name);
  try {
    std::string reply = refusal_before_request(*row);
    if (reply.empty()) {
      std::string request;
      // A missing request file is answered only after the refusals pass, so on an unknown build
      // the build refusal, not "error no ...", is written.
      if (read_request_file(row->request_file, request)) {
        reply = row->handler(request);
      } else {
        reply = std::string("error no ") + row->request_file;
      }
    }
    write_reply_file(row->reply_file, reply);
  } catch (const std::bad_alloc&) {
    log_line("%s: no memory for the reply", row->name);
    // Even when memory runs out a reply file is still written, with a fixed text.
    write_reply_file(row->reply_file, "error no memory for the reply");
  }
}

}  // namespace quellix
