/*
 * Builds the status reply from the build record, registry, mounted paks, engine, variant, armor,
 * added scenarios and last refusals, and answers the status and unstage requests through the
 * request channel. The status handler reads at most 31 request bytes and picks one of three
 * replies from them. Running out of memory while building the text gives a short error reply
 * instead.
 */
#include "bridge/status.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/build.h"
#include "bridge/channel.h"
#include "bridge/module.h"
#include "bridge/refusals.h"
#include "content/content_status.h"
#include "registry/worlds.h"
#include "simulation/engine_switch.h"
#include "simulation/staging.h"
#include "simulation/team_armor.h"

std::string status_text(bool engine_reads) {
  std::string text = "ok\n";
  char line[160];
  const std::uint32_t stamp = exe_timestamp();
  // Both branches leave their last line in `line` for the append below: the record line for a
  // known build, else, with stamp 0x1234, "build unknown 00001234".
  if (const build_record* record = select_build()) {
    std::snprintf(line, sizeof line, "build known %08x %s\n", static_cast<unsigned>(stamp), record->name);
    text += line;
    std::snprintf(line, sizeof line, "record %s\n", build_record_source().c_str());
  } else {
    std::snprintf(line, sizeof line, "build unknown %08x\n", static_cast<unsigned>(stamp));
  }
  text += line;
  text += registry_status_line() + "\n";
  for (const mounted_pak& pak : mounted_paks()) {
    std::snprintf(line, sizeof line, "pak %d ", static_cast<int>(pak.worlds));
    text += line + pak.path + "\n";
    if (!pak.note.empty()) text += "pak_note " + pak.note + "\n";
  }
  if (engine_reads) text += engine_status_line() + "\n";
  text += variant_status_line() + "\n";
  text += team_armor_is_on() ? "armor on\n" : "armor off\n";
  for (const added_scenario& s : added_scenarios(engine_reads)) {
    std::snprintf(line, sizeof line, " %d", static_cast<int>(s.index));
    // The index is read from the campaign list: "?" in the form that reads no engine memory.
    text += "scenario " + s.code + " " + s.source + (engine_reads ? line : " ?") +
            (s.warning.empty() ? "" : " " + s.warning) + "\n";
  }
  for (int kind = 0; kind < static_cast<int>(refusal_kind::count); ++kind) {
    const refusal refused = last_refusal_of(static_cast<refusal_kind>(kind));
    // A kind whose sequence is 0 gets no line.
    if (refused.sequence == 0) continue;
    std::snprintf(line, sizeof line, " %llu ", static_cast<unsigned long long>(refused.sequence));
    text += std::string("refused ") + refusal_kind_name(static_cast<refusal_kind>(kind)) + line + refused.call + " " +
            refused.text + "\n";
  }
  return text;
}

bool status_request_is_module_only(const char* request) {
  // Only "module" alone on the first line counts: "modules" or "module x" ask for the full reply.
  return std::strncmp(request, "module", 6) == 0 && (request[6] == '\0' || request[6] == '\n' || request[6] == '\r');
}

int status_handler(void*) {
  ensure_started();
  request_bytes request;
  if (!open_request_bytes("status_request.txt", "status_reply.txt", request)) return 0;
  // "registry" asks for that line alone: what a mod checks every frame while worlds are indexed.
  // "mount T": the notes of the mount that asked for table T, once its worlds are known.
  char asked[32] = "";
  std::size_t length = 0;
  // Only the first 31 bytes are read, so a longer request is compared by its start alone.
  for (int c; length < sizeof asked - 1 && (c = request.next()) >= 0;) asked[length++] = static_cast<char>(c);
  asked[length] = '\0';
  const bool registry_only = std::strcmp(asked, "registry") == 0 || std::strcmp(asked, "registry\n") == 0;
  unsigned long table = 0;
  char end = '\0';
  // With "mount 7" the %c finds nothing, so end stays '\0' and table 7 is asked for; with "mount
  // 7x" end is 'x' and the full status is sent.
  const bool mount_only = std::sscanf(asked, "mount %lu%c", &table, &end) >= 1 && (end == '\0' || end == '\n');
  try {
    // Each temporary lives to the end of the call, so its c_str stays valid while write_reply uses
    // it.
    write_reply("status_reply.txt", registry_only ? ("ok\n" + registry_status_line() + "\n").c_str()
                                    : mount_only  ? ("ok\n" + mount_notes(static_cast<std::uint32_t>(table))).c_str()
                                                  : status_text(!status_request_is_module_only(asked)).c_str());
  } catch (...) {
    write_reply("status_reply.txt", "error no memory for the status");
  }
  return 0;
}

int unstage_handler(void*) {
  ensure_started();
  std::FILE* request = open_request_or_reply("unstage_request.txt", "unstage_reply.txt");
  if (!request) return 0;
  // Only the request's presence matters; its contents are never read.
  std::fclose(request);
  char reason[160];
  if (unstage_variant(reason, sizeof reason)) {
    write_reply("unstage_reply.txt", "ok unstaged");
  } else {
    char reply[200];
    // The 160-byte reason plus "error " fits in 200 bytes, so the reply is never cut.
    std::snprintf(reply, sizeof reply, "error %s", reason);
    write_reply("unstage_reply.txt", reply);
  }
  return 0;
}
