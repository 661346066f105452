// The engine's live content as the module works on it: the pak delegates and their handlers,
// the levels table with its row map, the campaign list and the frontend levels subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sandbox/engine/engine.h"

// ---- paks.cpp
// "bound" (to the handler this build binds), "unbound", "other" (bound to another function),
// "no-object" (bound to the handler, without an object).
bool sandbox_set_mount_delegate(const std::string& state);
bool sandbox_set_unmount_delegate(const std::string& state);

// Paths mounted and not unmounted since, in mount order, as the handler was given them.
std::vector<std::wstring> sandbox_mounted_paks();
void sandbox_forget_mounted_paks();

// What the last call of either pak handler received.
struct sandbox_pak_call {
  int calls = 0;  // handler calls so far, both handlers
  void* target = nullptr;
  std::wstring path;
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  std::int32_t order = 0;  // the mount's third argument
};
sandbox_pak_call sandbox_last_pak_call();
void* sandbox_pak_platform();  // the object both delegates are bound to

// ---- objects.cpp
// The data table class, the campaign's class (it declares its list of row handles at 64), the
// structure class, and another game class with an array of 32-bit values at 64.
enum class sandbox_class { levels_table, campaign_holder, row_struct, other_holder };

// The flags of a loaded object (public, transient); of a class's default object; of one the
// engine has begun to destroy.
constexpr std::int32_t sandbox_live_flags = 0x41;
constexpr std::int32_t sandbox_default_object_flags = 0x10 | 0x1;
constexpr std::int32_t sandbox_destroying_flags = 0x8000 | 0x41;

// Writes the engine's object header at `object`: the class's table of functions (in read-only
// data), flags, an index, the class, the name and a null outer (bytes 0 to 39).
void sandbox_object_header(void* object, sandbox_class kind, const std::wstring& name,
                           std::int32_t flags = sandbox_live_flags);

// What a level row begins with: its structure's table of functions (the row has a destructor).
const void* sandbox_level_row_functions();

// ---- levels.cpp, campaign.cpp
// How the levels table and the campaign list are laid out on a reset.
struct sandbox_levels_shape {
  std::int32_t slot_capacity = 16;  // at least the rows and free slots
  std::int32_t bit_capacity = 128;  // above 128 the bits live behind a pointer
  std::int32_t free_slots = 0;      // slots after the rows, freed (on the free list)
  std::int32_t buckets = 0;         // a power of two (1 keeps the one head inline); 0: as the engine sizes them
  std::int32_t list_capacity = 10;  // at least the sample handles
  std::vector<std::wstring> list;   // the campaign's codes; empty: every row in order
  std::vector<std::wstring> rows = {};  // the rows' codes; empty: the sample rows
  std::vector<std::wstring> removed = {};  // rows the engine removes once laid out: holes, a free list
};

// The engine's removal of a row: its slot unlinked from its bucket and put at the head of the
// free list (its first 8 bytes the links, previous and next), the row destroyed. False when the
// table holds no such row.
bool sandbox_remove_row(const std::wstring& code);

// What does not hold in the row map as the engine keeps it ("" when all does): the counts and
// the bit capacity (128 inline, or whole 32-bit words on the heap), no bit past the slots, the
// free list (every free slot on it once, linked both ways), every allocated slot chained once in
// the bucket of its name.
std::string sandbox_row_map_problems();

// The bucket a name falls in among `buckets` (a power of two), by the engine's hash of its first half.
std::int32_t sandbox_bucket_of(sandbox_name name, std::int32_t buckets);

// The sample rows of the levels table, "B40" among them.
const std::vector<std::wstring>& sandbox_sample_codes();

// The bucket count the engine's sets take for `elements`: one below 4, else the count halved
// plus 8, rounded up to a power of two.
std::int32_t sandbox_engine_buckets(std::int32_t elements);

// Gives back every block of the content structures (the module's clones and grown arrays
// included: they are the engine's) and lays them out afresh; an armed allocation failure is
// cleared first. The first use of any of them
// lays them out with the default shape.
void sandbox_content_reset(const sandbox_levels_shape& shape = {});

void* sandbox_levels_table();
void* sandbox_campaign_object();

// Gives the levels table ("table") or the campaign list's object ("list") back to the engine's
// allocator, as the game does when it unloads them; the old address stays what a script holds.
// A content reset lays out new ones.
bool sandbox_free_object(const std::string& which);

// The row of a code, found the way the engine finds it: through the bucket of its name.
// Null when the name is not reachable there.
unsigned char* sandbox_row(const std::wstring& code);

// The code of every handle of the campaign list, in order ("" for a name without text).
std::vector<std::wstring> sandbox_campaign_codes();

// ---- wrong_objects.cpp
// An object that looks like the levels table or the campaign list and is not, made on request:
// "other-table" (another data table: 96-byte rows with a string at 80, one named B40),
// "other-array" (another game object with an array at 64, of four 32-bit values),
// "default-table" / "default-list" (the real object's bytes as its class's default object),
// "destroying-table" / "destroying-list" (as an object the engine has begun to destroy),
// "reused-table" (the levels table freed and its block given to another data table at once, when
// the allocator reuses; the old address is returned). 0 for an unknown kind. They live until the
// next content reset, and the snapshot holds their bytes.
std::uintptr_t sandbox_wrong_object(const std::string& kind);
void sandbox_wrong_objects_forget();
void sandbox_wrong_objects_blocks(std::vector<void*>& out);
void sandbox_wrong_objects_snapshot(std::string& out);

// ---- frontend.cpp
// "up", "down" (frontend_levels_get returns null) or "refuse" (add_row takes nothing).
bool sandbox_set_frontend(const std::string& mode);
void* sandbox_frontend_subsystem();  // null until laid out
std::int32_t sandbox_frontend_item_count();
unsigned char* sandbox_frontend_item(const unsigned char key[16]);
// An item the engine holds under `key` with `value` at 288, tied to no row of the table.
void sandbox_frontend_place_item(const unsigned char key[16], const unsigned char value[16]);
void sandbox_frontend_layout(const std::vector<unsigned char*>& rows);  // one item per row
void sandbox_frontend_blocks(std::vector<void*>& out);

// ---- levels_state.cpp
// Every byte of the content structures reachable from the table, the list and the frontend
// (arrays, rows, code texts, reference counts), pointers included: equal snapshots mean
// engine memory is as it was.
std::string sandbox_content_snapshot();

// The distinct engine blocks the content structures hold.
std::vector<void*> sandbox_content_blocks();

// ---- frame_reads.cpp
// The engine's own lock over its structures: the game thread holds it while it reads them each
// frame, and the stand-in's own changes (a content reset, a simulation unloaded) take it too.
// The module never takes it, as it takes no lock of the engine's.
void sandbox_engine_lock();
void sandbox_engine_unlock();

// One frame's reads of the content, as the game's menus and loaders make them: the campaign
// list walked and each handle's row reached through the row map's buckets, the frontend's items,
// the simulation's variant name and switch sites. Every read of a freed block or of a structure
// whose counts do not hold (a count past its capacity, a chain leading out of the slots) is a
// fault, described in `faults`. Reads nothing before the content is first laid out.
void sandbox_frame_reads(std::vector<std::string>& faults);

// A digest of what the module's changes touch (the levels table's row map, the campaign list's
// handles, the frontend's items, the simulation's variant name, armour call and switch sites,
// the mounted paks): equal digests at two moments mean nobody changed them in between.
std::uint64_t sandbox_watched_state();

// ---- between the files above (levels_state.cpp lays everything out on first use)
void sandbox_content_ensure();
// The content as it stands, without laying it out: nulls before the first layout.
struct sandbox_content_view {
  void* table = nullptr;
  bool table_freed = false;
  void* campaign = nullptr;
  bool campaign_freed = false;
  void* frontend = nullptr;
};
sandbox_content_view sandbox_content_now();
void* sandbox_levels_layout(const sandbox_levels_shape& shape, std::vector<unsigned char*>& rows);
void sandbox_levels_blocks(std::vector<void*>& out);
bool sandbox_levels_free();
bool sandbox_campaign_free();
void sandbox_levels_state(void** table, bool* freed);
void sandbox_campaign_state(void** campaign, bool* freed);
void sandbox_levels_snapshot(std::string& out);
void* sandbox_campaign_layout(const sandbox_levels_shape& shape, void* table);
void sandbox_campaign_blocks(std::vector<void*>& out);
void sandbox_campaign_snapshot(std::string& out);
void sandbox_frontend_snapshot(std::string& out);
