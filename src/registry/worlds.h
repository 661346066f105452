// The module's world table and the scan that fills it from the containers in the pak folder.
#pragma once

#include <cstdint>
#include <string>

#include "registry/world_table.h"

namespace quellix {

// 1 once the package-name wrap is in place; nothing clears it. Rescans and the world query
// act only while it is set.
extern volatile long index_open;

// Asks the index worker (a thread of the module's own) for a table of every container in the
// pak folder and those mounted elsewhere, as they are when its scan begins, and returns at once
// with the number that table will have once published. Lookups answer from the table published
// before it meanwhile. Requests made while a scan runs are served by the next scan. Without a
// worker (no thread could be started) the scan runs on the calling thread.
std::uint32_t scan_containers();

// With the index open: scan_containers(). Otherwise nothing, and 0.
std::uint32_t rescan_worlds();

// The same, with log lines (each ending in a newline) that the index worker appends to the log
// before the lines of the scan asked for, so that the thread asking never waits for the log file.
// With the index closed, the lines are logged now.
std::uint32_t rescan_worlds_after(std::string lines);

// The number of the live table (0 before the first); of the last table asked for; of the last
// scan that could not build its table (the live one stayed). Numbers only grow: a table of
// number N holds every mount and unmount that asked for N or less.
std::uint32_t table_published();
std::uint32_t table_requested();
std::uint32_t table_failed();

// For tools and tests: waits until table `number` or a later one is live (true) or its scan
// failed (false), at most `milliseconds`.
bool wait_for_table(std::uint32_t number, std::uint32_t milliseconds);

// Containers mounted from outside the pak folder (a .utoc path, relative to the current folder or
// whole): indexed by every scan from the next one on, after the pak folder's, in the order they
// were added, until dropped. Neither scans. add gives false for a path already listed, one in the
// pak folder (its containers are listed with it), and one the scan could not open by name (logged);
// drop gives false for a path not listed. A dropped container's worlds stop resolving at once,
// even from a table built before the drop; the table built after it leaves them out.
bool add_mounted_container(const wchar_t* utoc_path);
bool drop_mounted_container(const wchar_t* utoc_path);
// A container of the pak folder whose pak was unmounted is dropped too: scans leave it out until
// add_mounted_container names it again.

// The worlds the live table holds from the container at `utoc_path`; -1 when its scan read
// none there. Kept per container by the scan: no walk over the containers.
std::int32_t worlds_indexed_from(const wchar_t* utoc_path);

// The same in two steps, for a caller that asks often about the same containers: the key of a
// container (its full path as the file system matches names; empty when it has none), and the
// worlds the live table holds from the container of that key.
std::wstring container_key(const wchar_t* utoc_path);
std::int32_t worlds_indexed_from_key(const std::wstring& key);

// Why the container of that key gives the live table no world, when its scan could tell (its
// mount point lies outside the content roots); empty otherwise.
std::string container_note_from_key(const std::wstring& key);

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

// The status reply's registry line: "registry open WORLDS CONTAINERS[ full] table N[ indexing
// M][ failed F]" (the live table's number, the one asked for while it is not yet live, the last
// one whose scan failed), or "registry closed" and the open's last refusal.
std::string registry_status_line();

// A copy of entry `index`, taken under module_lock; false past the last entry.
bool world_entry_at(std::int32_t index, quellix::world_entry* out);

}  // namespace quellix
