// The scenarios this module added in this process: what the status shows, and what a removal
// may take back (only these rows, never one the game shipped).
#pragma once

#include <cstdint>

#include "content/requests.h"
#include "host/build.h"

namespace quellix {

struct scenario_record {
  char code[request_word_size];
  char source[request_word_size];
  engine_name name;
  std::uint64_t table;
  std::uint64_t list;
  const void* row;          // the clone the row map was given
  bool made_item;           // the frontend took it as a new item (none with its key was there)
  char world_warning[320];  // "" when a container held its world at the add
};

// Kept for the status and a later removal; a record that cannot be kept (no memory) is dropped.
void note_scenario(const scenario_record& record);

// The record of the scenario `name` added to `table`; false when this module added none.
bool find_scenario(std::uint64_t table, engine_name name, scenario_record* out);

// The scenario is no more: its record goes.
void forget_scenario(std::uint64_t table, engine_name name);

}  // namespace quellix
