// The module's world table and the scan that fills it from the containers in the pak folder.
#pragma once

#include <cstdint>
#include <string>

#include "registry/world_table.h"

// 1 once the package-name wrap is in place; nothing clears it. Rescans and the world query
// act only while it is set.
extern volatile long index_open;

// Indexes every container in the pak folder into the world table, adding to what is there.
void scan_containers();

// With the index open: empties the table and scans again. Otherwise nothing.
void rescan_worlds();

// Containers mounted from outside the pak folder (a .utoc path, relative to the current folder or
// whole): indexed by every scan from the next one on, after the pak folder's, in the order they
// were added, until dropped. Neither scans. add gives false for a path already listed, one in the
// pak folder (its containers are listed with it), and one the scan could not open by name (logged);
// drop gives false for a path not listed.
bool add_mounted_container(const wchar_t* utoc_path);
bool drop_mounted_container(const wchar_t* utoc_path);
// A container of the pak folder whose pak was unmounted is dropped too: scans leave it out until
// add_mounted_container names it again.

// The worlds the last scan indexed from the container at `utoc_path`; -1 when it read none there.
std::int32_t worlds_indexed_from(const wchar_t* utoc_path);

// Searches the table under module_lock. `name` is a terminated wide text.
// world_known: whether a world of that short name is indexed.
// world_package_path: copies the package path of the first such world into `out` (512 chars).
bool world_known(const wchar_t* name);
bool world_package_path(const wchar_t* name, wchar_t* out);
// world_path_known: whether a world of that package path is indexed (ignoring case).
bool world_path_known(const wchar_t* package_path);

// Number of worlds in the table (read without the lock, as the query's state checks do).
std::int32_t world_count();

// Number of containers the last scan read.
std::int32_t registry_container_count();

// The status reply's registry line: "registry open WORLDS CONTAINERS[ full]", or "registry
// closed" and the open's last refusal.
std::string registry_status_line();

// A copy of entry `index`, taken under module_lock; false past the last entry.
bool world_entry_at(std::int32_t index, quellix::world_entry* out);
