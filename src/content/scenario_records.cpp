#include "content/scenario_records.h"

#include <windows.h>

#include <vector>

#include "content/campaign_list.h"
#include "content/content_status.h"
#include "content/engine_access.h"
#include "host/lock.h"

namespace quellix {
namespace {

// Status replies run on any thread; adds and removals on the game thread.
SRWLOCK records_lock = SRWLOCK_INIT;
std::vector<scenario_record> records;

}  // namespace

void note_scenario(const scenario_record& record) {
  lock_hold hold(records_lock);
  try {
    records.push_back(record);
  } catch (...) {
    // The status shows one scenario fewer, and a removal refuses it; the add itself stands.
  }
}

bool find_scenario(std::uint64_t table, engine_name name, scenario_record* out) {
  bool found = false;
  lock_hold hold(records_lock, lock_mode::shared);
  for (const scenario_record& r : records) {
    if (r.table == table && r.name == name) {
      *out = r;
      found = true;
    }
  }
  return found;
}

void forget_scenario(std::uint64_t table, engine_name name) {
  lock_hold hold(records_lock);
  for (auto it = records.begin(); it != records.end();) {
    it = it->table == table && it->name == name ? records.erase(it) : it + 1;
  }
}

std::vector<added_scenario> added_scenarios(bool read_indexes) {
  std::vector<scenario_record> copy;
  {
    lock_hold hold(records_lock, lock_mode::shared);
    try {
      copy = records;
    } catch (...) {
      copy.clear();
    }
  }
  std::vector<added_scenario> out;
  try {
    for (const scenario_record& r : copy) {
      // The list is read only while it still looks like one: the game may have freed it.
      std::int32_t index = -1;
      if (read_indexes && campaign_list_shape(r.list, r.table).check == shape_check::ok) {
        index = campaign_list_index(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(r.list)), r.name);
      }
      out.push_back({r.code, r.source, index, r.world_warning});
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

}  // namespace quellix
