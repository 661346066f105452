// The handler exports a script may call with no arguments: each reads its request file and writes
// its reply file beside the module (handler_table.h).
#include "exports/handler_table.h"

extern "C" int quellix_worlds_known(void*) {
  quellix::run_file_handler("quellix_worlds_known");
  return 0;
}

extern "C" int quellix_mount_paks(void*) {
  quellix::run_file_handler("quellix_mount_paks");
  return 0;
}

extern "C" int quellix_unmount_paks(void*) {
  quellix::run_file_handler("quellix_unmount_paks");
  return 0;
}

extern "C" int quellix_scenario_add(void*) {
  quellix::run_file_handler("quellix_scenario_add");
  return 0;
}

extern "C" int quellix_scenario_place(void*) {
  quellix::run_file_handler("quellix_scenario_place");
  return 0;
}

extern "C" int quellix_scenario_remove(void*) {
  quellix::run_file_handler("quellix_scenario_remove");
  return 0;
}
