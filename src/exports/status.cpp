#include "exports/status.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "content/content_status.h"
#include "host/build.h"
#include "host/module.h"
#include "host/refusals.h"
#include "registry/worlds.h"
#include "simulation/engine_switch.h"
#include "simulation/sim_layout.h"
#include "simulation/staging.h"
#include "simulation/team_armor.h"

namespace quellix {

std::string status_text(bool engine_reads) {
  std::string text = "ok\n";
  char line[160];
  const std::uint32_t stamp = exe_timestamp();
  // A read never waits for the records search begun at load: while it runs, the status says so.
  const bool still_matching = build_search_running();
  if (const build_record* record = still_matching ? nullptr : select_build()) {
    std::snprintf(line, sizeof line, "build known %08x %s\n", static_cast<unsigned>(stamp), record->name);
    text += line;
    std::snprintf(line, sizeof line, "record %s\n", build_record_source().c_str());
  } else {
    std::snprintf(line, sizeof line, "build %s %08x\n", still_matching ? "matching" : "unknown", static_cast<unsigned>(stamp));
  }
  text += line;
  text += registry_status_line() + "\n";
  for (const mounted_pak& pak : mounted_paks()) {
    std::snprintf(line, sizeof line, "pak %d ", static_cast<int>(pak.worlds));
    text += line + pak.path + "\n";
    if (!pak.note.empty()) text += "pak_note " + pak.note + "\n";
  }
  if (engine_reads) {
    text += engine_status_line() + "\n";
    if (const std::string record = simulation_record_status_line(); !record.empty()) text += record + "\n";
  }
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
    if (refused.sequence == 0) continue;
    std::snprintf(line, sizeof line, " %llu ", static_cast<unsigned long long>(refused.sequence));
    text += std::string("refused ") + refusal_kind_name(static_cast<refusal_kind>(kind)) + line + refused.call + " " +
            refused.text + "\n";
  }
  return text;
}

bool status_request_is_module_only(const char* request) {
  return std::strncmp(request, "module", 6) == 0 && (request[6] == '\0' || request[6] == '\n' || request[6] == '\r');
}

std::string status(std::string_view request) {
  // As far as the words "module", "registry" and "mount T" and what ends them can matter.
  char asked[32] = {};
  for (std::size_t i = 0; i < request.size() && i < sizeof asked - 1; ++i) asked[i] = request[i];
  // "registry" asks for that line alone: what a mod checks every frame while worlds are indexed.
  // "mount T": the notes of the mount that asked for table T, once its worlds are known.
  const bool registry_only = std::strcmp(asked, "registry") == 0 || std::strcmp(asked, "registry\n") == 0;
  unsigned long table = 0;
  char end = '\0';
  const bool mount_only = std::sscanf(asked, "mount %lu%c", &table, &end) >= 1 && (end == '\0' || end == '\n');
  try {
    if (registry_only) return "ok\n" + registry_status_line() + "\n";
    if (mount_only) return "ok\n" + mount_notes(static_cast<std::uint32_t>(table));
    return status_text(!status_request_is_module_only(asked));
  } catch (...) {
    return "error no memory for the status";
  }
}

}  // namespace quellix
