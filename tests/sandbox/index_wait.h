// The registry's exports as a test calls them: the export, then a wait for the table it asked the
// index worker for, so that what follows reads the table and the log lines that scan made.
#pragma once

#include "registry/worlds.h"

extern "C" int quellix_map_registry_open(void*);
extern "C" int quellix_map_registry_rescan(void*);

namespace quellix {

inline bool settle_index() { return wait_for_table(table_requested(), 60000); }
inline void open_index() {
  quellix_map_registry_open(nullptr);
  settle_index();
}
inline void rescan_index() {
  quellix_map_registry_rescan(nullptr);
  settle_index();
}

}  // namespace quellix
