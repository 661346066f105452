/*
 * Holds the known builds' records and a table that names each address field, so a record's eleven
 * addresses can be walked by index. build_entries and the member pointers list the fields in the
 * same order; build_entry_field and build_entry_value pair them, so index 4 is mount_pak_delegate,
 * an 8-byte variable.
 */
#include "records/build_record.h"

namespace quellix {

// Relative addresses of the engine functions and variables, per known build, compared in order.
const build_record build_records[2] = {
    {0x8a03f777, "Steam CU4", 0x36d29f0, 0x36d3540, 0x3709650, 0x36fcc60, 0xd349040, 0x4694c00, 0xd349248,
     0x4694cc0, 0xd4b7428, 0x7b7dfc0, 0x7bac140},
    {0x3d94a571, "Game Pass CU4", 0x32ebf10, 0x32eca60, 0x33214b0, 0x3316080, 0xc31c940, 0x4239420, 0xc31cb48,
     0x42394e0, 0xc47df60, 0x7749e60, 0x7777f20},
};

// Variables take width 8, a pointer's size; functions take 1, so only their first byte must lie in
// an executable section.
const record_entry build_entries[build_entry_count] = {
    {"module_manager_get", entry_kind::function, 1},   {"module_find", entry_kind::function, 1},
    {"name_prepare", entry_kind::function, 1},         {"name_make", entry_kind::function, 1},
    {"mount_pak_delegate", entry_kind::variable, 8},   {"mount_pak_handler", entry_kind::function, 1},
    {"unmount_pak_delegate", entry_kind::variable, 8}, {"unmount_pak_handler", entry_kind::function, 1},
    {"global_allocator", entry_kind::variable, 8},     {"frontend_levels_get", entry_kind::function, 1},
    {"frontend_levels_add_row", entry_kind::function, 1},
};

namespace {

// Must stay in the order of build_entries, or an entry's name and kind would be checked against
// another field.
constexpr std::uint32_t build_record::*fields[build_entry_count] = {
    &build_record::module_manager_get,  &build_record::module_find,          &build_record::name_prepare,
    &build_record::name_make,           &build_record::mount_pak_delegate,   &build_record::mount_pak_handler,
    &build_record::unmount_pak_delegate, &build_record::unmount_pak_handler, &build_record::global_allocator,
    &build_record::frontend_levels_get, &build_record::frontend_levels_add_row,
};

}  // namespace

// The index must lie in 0 to 10, since nothing here checks it; the reference lets a record read
// from the file be filled entry by entry.
std::uint32_t& build_entry_field(build_record& record, int index) { return record.*fields[index]; }
std::uint32_t build_entry_value(const build_record& record, int index) { return record.*fields[index]; }

}  // namespace quellix
