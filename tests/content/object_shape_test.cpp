/*
 * Lays out, at fixed offsets in a heap arena, the objects a levels table, a campaign list and a
 * level row rest on: their class objects, a row structure and the properties that declare the
 * list. query reports the arena as writable heap and image_constants as read-only image data, and
 * each check_ call sees memory only through it. SetUp writes a layout that passes. Each case
 * changes one field, and each loop calls SetUp again first, so the expected reason shows which
 * check a field belongs to. It also shows that the checks tell not_memory apart from wrong_shape.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/campaign_list.h"
#include "content/level_row.h"
#include "content/object_shape.h"
#include "content/row_map.h"

namespace quellix {
namespace {

// A made-up process: one heap arena the objects live in, and one module image whose read-only
// data holds the tables of functions. Everything else is unknown memory.
alignas(16) unsigned char arena[16384];
// Sixteen entries give each object its own first-field target inside the image region that query
// reports.
const std::uint64_t image_constants[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// at turns an arena offset into an address, so layouts and cases can be written as offsets.
std::uintptr_t at(std::size_t offset) { return reinterpret_cast<std::uintptr_t>(arena) + offset; }

bool query(std::uintptr_t address, memory_region* out) {
  const auto heap = at(0);
  const auto constants = reinterpret_cast<std::uintptr_t>(image_constants);
  if (address >= heap && address < heap + sizeof arena) {
    *out = {heap, sizeof arena, true, true, false};
    return true;
  }
  if (address >= constants && address < constants + sizeof image_constants) {
    *out = {constants, sizeof image_constants, true, false, true};
    return true;
  }
  return false;
}

// memcpy puts a value of any type at any offset without breaking aliasing rules.
template <typename T>
void put(std::uintptr_t base, std::size_t offset, T value) {
  std::memcpy(reinterpret_cast<void*>(base + offset), &value, sizeof value);
}

// Where the fixture lays out its objects in the arena: the classes (a class of classes, the data
// table class, the structure class, the campaign holder's class), the levels table and what it
// holds, the campaign list's holder, the handle structure and the two properties that declare
// the list, and a row.
constexpr std::size_t class_at = 0x100, table_class_at = 0x1800, struct_class_at = 0x1880, list_class_at = 0x1900,
                      handle_struct_at = 0x1980, list_property_at = 0x1A00, handle_property_at = 0x1A80,
                      kinds_at = 0x1B00, row_struct_at = 0x200, table_at = 0x400, list_at = 0x600, slots_at = 0x800,
                      heads_at = 0xC00, handles_at = 0xD00, bits_at = 0xF00, row_at = 0x1000, shared_at = 0x1100;

// The names the checks compare with, as the engine would have made them.
const shape_names names{{11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}};

// Every object here starts the same way: a first field pointing into the image constants, flags
// 0x41 and a class pointer, by default the class of classes at class_at.
void header(std::uintptr_t object, int table_of_functions, std::size_t class_offset = class_at) {
  put(object, object_at::functions, &image_constants[table_of_functions]);
  put<std::int32_t>(object, object_at::flags, 0x41);
  put(object, object_at::class_pointer, at(class_offset));
}

void name(std::uintptr_t object, engine_name n) { put(object, object_at::name, n); }

// A levels table of 3 rows in 16 slots with 16 buckets, a campaign list of 3 handles in 10, and
// a row with both shared objects, each as the engine lays them out.
struct ObjectShape : testing::Test {
  std::uintptr_t table = at(table_at), list = at(list_at), row = at(row_at);

  void SetUp() override {
    std::memset(arena, 0, sizeof arena);
    // The class of classes is its own class: its header points back at class_at.
    header(at(class_at), 0);
    for (std::size_t c : {table_class_at, struct_class_at, list_class_at}) header(at(c), 0);
    // Only these two classes and the handle structure carry names from names; the reasons "it is
    // no data table" and "not a structure" come from comparing them.
    name(at(table_class_at), names.data_table);
    name(at(struct_class_at), names.script_struct);
    header(at(handle_struct_at), 0, struct_class_at);
    name(at(handle_struct_at), names.row_handle);
    // A property's kind field points at a place whose first eight bytes are a name: kinds_at holds
    // the array kind and kinds_at + 8 the struct kind.
    put(at(kinds_at), 0, names.array_property);
    put(at(kinds_at + 8), 0, names.struct_property);
    // The list class declares one property: an array at offset 64 whose inner property is a struct
    // of 16-byte elements of the row handle structure. An empty campaign list is matched against
    // this.
    put(at(list_class_at), struct_at::properties, at(list_property_at));
    put(at(list_property_at), property_at::kind, at(kinds_at));
    put<std::int32_t>(at(list_property_at), property_at::offset, 64);
    put(at(list_property_at), property_at::inner, at(handle_property_at));
    put(at(handle_property_at), property_at::kind, at(kinds_at + 8));
    put<std::int32_t>(at(handle_property_at), property_at::element_size, 16);
    put(at(handle_property_at), property_at::inner, at(handle_struct_at));
    // 176 bytes is the row size the levels table check accepts; 96 and 177 are refused below.
    header(at(row_struct_at), 1, struct_class_at);
    put<std::int32_t>(at(row_struct_at), struct_at::size, 176);
    header(table, 2, table_class_at);
    put(table, levels_table_row_struct, at(row_struct_at));
    put(table, row_map_at::slots, at(slots_at));
    put<std::int32_t>(table, row_map_at::slot_count, 3);
    put<std::int32_t>(table, row_map_at::slot_capacity, 16);
    // 7 has three bits set, as many as bits_in_use and slot_count. A bit capacity of 128 passes
    // with no bits_pointer, while 256 passes only with one.
    put<std::uint32_t>(table, row_map_at::inline_bits, 7);
    put<std::int32_t>(table, row_map_at::bits_in_use, 3);
    put<std::int32_t>(table, row_map_at::bit_capacity, 128);
    // Sixteen buckets need a heads array; a single bucket keeps its head inline and must have
    // none, as the first test shows.
    put(table, row_map_at::bucket_heads, at(heads_at));
    put<std::int32_t>(table, row_map_at::bucket_count, 16);
    header(list, 3, list_class_at);
    // Each handle's first eight bytes point at the table, which is how the list is tied to the
    // levels table.
    for (int i = 0; i < 3; ++i) put(at(handles_at + 16 * i), 0, table);
    put(list, campaign_at::handles, at(handles_at));
    put<std::int32_t>(list, campaign_at::count, 3);
    put<std::int32_t>(list, campaign_at::capacity, 10);
    // A row starts with a pointer into the image, like an object's first field. Its two shared
    // objects lie 16 bytes apart in the heap, where their counts can be written.
    put(row, 0, &image_constants[4]);
    put(row, level_row_at::shared_first, at(shared_at));
    put(row, level_row_at::shared_second, at(shared_at + 16));
  }
};

TEST_F(ObjectShape, TheObjectsAsTheEngineLaysThemOutPass) {
  // The why text is printed only on failure, to show which check refused a layout that should
  // pass.
  EXPECT_EQ(check_levels_table(table, query, names).check, shape_check::ok) << check_levels_table(table, query, names).why;
  EXPECT_EQ(check_campaign_list(list, query, names, table).check, shape_check::ok) << check_campaign_list(list, query, names, table).why;
  EXPECT_EQ(check_level_row(row, query).check, shape_check::ok) << check_level_row(row, query).why;
  // One bucket: its head inline, no pointer; bits behind a pointer; empty arrays with no memory.
  put<std::int32_t>(table, row_map_at::bucket_count, 1);
  put<std::uintptr_t>(table, row_map_at::bucket_heads, 0);
  put<std::int32_t>(table, row_map_at::bit_capacity, 256);
  put(table, row_map_at::bits_pointer, at(bits_at));
  EXPECT_EQ(check_levels_table(table, query, names).check, shape_check::ok) << check_levels_table(table, query, names).why;
  put<std::uintptr_t>(list, campaign_at::handles, 0);
  put<std::int32_t>(list, campaign_at::count, 0);
  put<std::int32_t>(list, campaign_at::capacity, 0);
  EXPECT_EQ(check_campaign_list(list, query, names, table).check, shape_check::ok) << "its class declares the list";
  put<std::uintptr_t>(row, level_row_at::shared_first, 0);
  EXPECT_EQ(check_level_row(row, query).check, shape_check::ok);
}

// The near misses a modder makes with the loader's object search: every address from 64 bytes
// before to 64 bytes after each object, the two swapped, one object for both.
TEST_F(ObjectShape, OnlyTheObjectItselfPassesNotItsNeighbourhood) {
  // EXPECT_NE accepts either failure kind; a shifted address reads a mix of neighbouring fields
  // and must never pass.
  for (int offset = -64; offset <= 64; ++offset) {
    if (offset == 0) continue;
    EXPECT_NE(check_levels_table(table + offset, query, names).check, shape_check::ok) << "table " << offset;
    EXPECT_NE(check_campaign_list(list + offset, query, names, table).check, shape_check::ok) << "list " << offset;
  }
  // The swapped objects fail as wrong_shape, not not_memory, because both lie in readable and
  // writable arena memory.
  EXPECT_EQ(check_levels_table(list, query, names).check, shape_check::wrong_shape);
  EXPECT_EQ(check_campaign_list(table, query, names, table).check, shape_check::wrong_shape);
}

TEST_F(ObjectShape, AFreedObjectIsNoObject) {
  // A pooled allocator writes its free-list links over the first 16 bytes and fills the rest.
  for (std::uintptr_t object : {table, list}) {
    // The first field now points into the heap instead of at image constants, and the 0xDD fill
    // covers the first 128 bytes.
    std::memset(reinterpret_cast<void*>(object), 0xDD, 128);
    put(object, 0, at(0x3000));
    put(object, 8, at(0x3100));
  }
  EXPECT_EQ(check_levels_table(table, query, names).check, shape_check::wrong_shape);
  EXPECT_EQ(check_campaign_list(list, query, names, table).check, shape_check::wrong_shape);
}

TEST_F(ObjectShape, EveryPointerAndCountTheHandlersFollowIsChecked) {
  // The cases show what each check demands. A class pointer at class_at + 4 or in unknown memory
  // is not an object. The flags mark default and destroyed objects. Slots must fit their count and
  // capacity inside known memory, even at capacity 0x7fffffff. Bucket counts must be powers of
  // two, with a heads array only when there is more than one bucket.
  struct {
    const char* what;
    std::size_t offset;
    std::int64_t value;  // written as 4 bytes when `wide` is false
    bool wide;
    std::string why;
  } table_cases[] = {
      {"functions not in an image", object_at::functions, static_cast<std::int64_t>(at(0x3000)), true,
       "its first field does not point at a table of functions"},
      {"no class", object_at::class_pointer, 0, true, "its class pointer does not point at an object"},
      {"class unaligned", object_at::class_pointer, static_cast<std::int64_t>(at(class_at + 4)), true,
       "its class pointer does not point at an object"},
      {"class in unknown memory", object_at::class_pointer, 0x7000, true, "its class pointer does not point at an object"},
      {"no row structure", levels_table_row_struct, 0, true, "its row structure is not a structure"},
      {"row structure is not an object", levels_table_row_struct, static_cast<std::int64_t>(at(0x3000)), true,
       "its row structure is not a structure"},
      {"another class", object_at::class_pointer, static_cast<std::int64_t>(at(list_class_at)), true, "it is no data table"},
      {"row structure of another class", levels_table_row_struct, static_cast<std::int64_t>(at(list_class_at)), true,
       "its row structure is not a structure"},
      {"a default object", object_at::flags, 0x11, false, "it is its class's default object, not one the game uses"},
      {"being destroyed", object_at::flags, 0x8041, false, "the game is destroying it"},
      {"destroyed", object_at::flags, 0x10041, false, "the game is destroying it"},
      {"more slots than capacity", row_map_at::slot_capacity, 2, false, "its row slots do not match their count and capacity"},
      {"negative slot count", row_map_at::slot_count, -1, false, "its row slots do not match their count and capacity"},
      {"no slot array", row_map_at::slots, 0, true, "its row slots do not match their count and capacity"},
      {"slot array past the arena", row_map_at::slot_capacity, 1000, false,
       "its row slots do not match their count and capacity"},
      {"huge capacity", row_map_at::slot_capacity, 0x7fffffff, false, "its row slots do not match their count and capacity"},
      {"bits in use other than slots", row_map_at::bits_in_use, 4, false, "its allocation bits do not match its slots"},
      {"bit capacity below bits in use", row_map_at::bit_capacity, 2, false, "its allocation bits do not match its slots"},
      {"bits behind no pointer", row_map_at::bit_capacity, 256, false, "its allocation bits do not match their capacity"},
      {"more free slots than slots", row_map_at::free_slots, 4, false, "its free slot count does not match its slots"},
      {"bucket count 3", row_map_at::bucket_count, 3, false, "its bucket count is not a power of two"},
      {"bucket count 0", row_map_at::bucket_count, 0, false, "its bucket count is not a power of two"},
      {"one bucket with a pointer", row_map_at::bucket_count, 1, false, "its bucket heads do not match their count"},
      {"heads past the arena", row_map_at::bucket_count, 1 << 20, false, "its bucket heads do not match their count"},
      {"no heads", row_map_at::bucket_heads, 0, true, "its bucket heads do not match their count"},
  };
  // Each case starts from a fresh SetUp, so only the one field changed differs from a passing
  // table and the reason names the check that field breaks.
  for (auto& c : table_cases) {
    SetUp();
    // Pointers are written as 8 bytes, counts and flags as 4.
    if (c.wide) put<std::int64_t>(table, c.offset, c.value);
    else put<std::int32_t>(table, c.offset, static_cast<std::int32_t>(c.value));
    const shape_result result = check_levels_table(table, query, names);
    EXPECT_EQ(result.check, shape_check::wrong_shape) << c.what;
    EXPECT_EQ(result.why, c.why) << c.what;
  }
  // Handle array limits: the count within the capacity, no negative capacity, a non-null aligned
  // array, and a capacity of 4000 at 16 bytes each, which would run past the arena.
  struct {
    const char* what;
    std::size_t offset;
    std::int64_t value;
    bool wide;
  } list_cases[] = {
      {"more handles than capacity", campaign_at::count, 11, false},
      {"negative capacity", campaign_at::capacity, -16, false},
      {"no handle array", campaign_at::handles, 0, true},
      {"handles past the arena", campaign_at::capacity, 4000, false},
      {"handles unaligned", campaign_at::handles, static_cast<std::int64_t>(at(handles_at + 2)), true},
  };
  for (auto& c : list_cases) {
    SetUp();
    if (c.wide) put<std::int64_t>(list, c.offset, c.value);
    else put<std::int32_t>(list, c.offset, static_cast<std::int32_t>(c.value));
    EXPECT_EQ(check_campaign_list(list, query, names, table).check, shape_check::wrong_shape) << c.what;
  }
}

// A list is a campaign list when its handles refer to the levels table (given, or any one that is
// a levels table); an empty one, when its holder's class declares an array of row handles there.
TEST_F(ObjectShape, AListIsOneOfRowHandles) {
  // Each case edits the passing layout through change. With given_table false, 0 is passed, and
  // the list may refer to any one levels table.
  struct {
    const char* what;
    void (*change)(std::uintptr_t list, std::uintptr_t table);
    bool given_table;
    const char* why;  // null: passes
  } cases[] = {
      {"handles of the table, table asked for", [](std::uintptr_t, std::uintptr_t) {}, true, nullptr},
      {"handles of the table, any table", [](std::uintptr_t, std::uintptr_t) {}, false, nullptr},
      {"one handle of another object", [](std::uintptr_t, std::uintptr_t) { put(at(handles_at + 16), 0, at(0x3000)); },
       true, "its handles do not refer to the levels table"},
      {"two tables", [](std::uintptr_t, std::uintptr_t) { put(at(handles_at + 32), 0, at(0x3000)); }, false,
       "its handles do not refer to one table"},
      {"one object that is no table",
       [](std::uintptr_t list, std::uintptr_t) {
         // Every handle points at the list itself: one object, but its class is no data table.
         for (int i = 0; i < 3; ++i) put(at(handles_at + 16 * i), 0, list);
       },
       false, "its handles do not refer to a levels table"},
      {"32-bit values",
       [](std::uintptr_t, std::uintptr_t) {
         // Twelve 32-bit values cover the three handles' 48 bytes, so each handle's first eight
         // bytes now hold two small numbers instead of a table pointer.
         for (std::int32_t i = 0; i < 12; ++i) put<std::int32_t>(at(handles_at + 4 * i), 0, 100 * i);
       },
       true, "its handles do not refer to the levels table"},
      {"empty, declared", [](std::uintptr_t list, std::uintptr_t) { put<std::int32_t>(list, campaign_at::count, 0); },
       false, nullptr},
      {"empty, declared by the class it derives from",
       [](std::uintptr_t list, std::uintptr_t) {
         put<std::int32_t>(list, campaign_at::count, 0);
         // 0x1C00 holds only a super pointer to the list class; the declaration is found by
         // following super from the list's class.
         put(at(0x1C00), struct_at::super, at(list_class_at));
         put(list, object_at::class_pointer, at(0x1C00));
       },
       true, nullptr},
      {"empty, a class without properties",
       [](std::uintptr_t list, std::uintptr_t) {
         put<std::int32_t>(list, campaign_at::count, 0);
         // The table class has no properties, so an empty list has nothing to match.
         put(list, object_at::class_pointer, at(table_class_at));
       },
       true, "its class declares no list of row handles where the list lies"},
      {"empty, the array declared elsewhere",
       [](std::uintptr_t list, std::uintptr_t) {
         put<std::int32_t>(list, campaign_at::count, 0);
         // Offset 72 moves the declared array away from the list's place at 64.
         put<std::int32_t>(at(list_property_at), property_at::offset, 72);
       },
       true, "its class declares no list of row handles where the list lies"},
      {"empty, an array of other structures",
       [](std::uintptr_t list, std::uintptr_t) {
         put<std::int32_t>(list, campaign_at::count, 0);
         // Renaming the handle structure makes the declared array hold some other structure.
         name(at(handle_struct_at), {99, 0});
       },
       true, "its class declares no list of row handles where the list lies"},
      {"empty, an array of 8-byte values",
       [](std::uintptr_t list, std::uintptr_t) {
         put<std::int32_t>(list, campaign_at::count, 0);
         // Element size 8 means the array's elements are not 16-byte handles.
         put<std::int32_t>(at(handle_property_at), property_at::element_size, 8);
       },
       true, "its class declares no list of row handles where the list lies"},
      {"empty, a property chain that loops",
       [](std::uintptr_t list, std::uintptr_t) {
         put<std::int32_t>(list, campaign_at::count, 0);
         put<std::int32_t>(at(list_property_at), property_at::offset, 72);
         // With next pointing at the property itself the chain loops; the check must still end and
         // refuse.
         put(at(list_property_at), property_at::next, at(list_property_at));
       },
       true, "its class declares no list of row handles where the list lies"},
      {"a default object", [](std::uintptr_t list, std::uintptr_t) { put<std::int32_t>(list, object_at::flags, 0x51); },
       true, "it is its class's default object, not one the game uses"},
      {"being destroyed", [](std::uintptr_t list, std::uintptr_t) { put<std::int32_t>(list, object_at::flags, 0x8001); },
       true, "the game is destroying it"},
  };
  for (auto& c : cases) {
    SetUp();
    c.change(list, table);
    const shape_result result = check_campaign_list(list, query, names, c.given_table ? table : 0);
    if (!c.why) {
      EXPECT_EQ(result.check, shape_check::ok) << c.what << ": " << result.why;
    } else {
      EXPECT_EQ(result.check, shape_check::wrong_shape) << c.what;
      EXPECT_STREQ(result.why, c.why) << c.what;
    }
  }
}

// The table's rows are level rows only when its row structure says so: a structure of a level
// row's size, of the structure class; and the table is a data table, or derived from one.
TEST_F(ObjectShape, ALevelsTableHasRowsOfALevelRowsStructure) {
  // The row structure must be exactly 176 bytes: 96 and 177 fail with the same reason, and flags
  // 0x8000 on it make it no structure at all.
  struct {
    const char* what;
    std::size_t object, offset;
    std::int64_t value;
    bool wide;
    const char* why;
  } cases[] = {
      {"rows of 96 bytes", row_struct_at, struct_at::size, 96, false,
       "its rows are not level rows (their structure's size is not a level row's)"},
      {"rows of 177 bytes", row_struct_at, struct_at::size, 177, false,
       "its rows are not level rows (their structure's size is not a level row's)"},
      {"a structure being destroyed", row_struct_at, object_at::flags, 0x8000, false,
       "its row structure is not a structure"},
      {"a class derived from the data table", table_at, object_at::class_pointer, static_cast<std::int64_t>(at(0x1C00)),
       true, nullptr},
  };
  for (auto& c : cases) {
    SetUp();
    // Before every case 0x1C00 is made a class whose super is the data table class; only the last
    // case points the table's class at it, and it passes.
    put(at(0x1C00), struct_at::super, at(table_class_at));
    if (c.wide) put<std::int64_t>(at(c.object), c.offset, c.value);
    else put<std::int32_t>(at(c.object), c.offset, static_cast<std::int32_t>(c.value));
    const shape_result result = check_levels_table(table, query, names);
    if (!c.why) {
      EXPECT_EQ(result.check, shape_check::ok) << c.what << ": " << result.why;
    } else {
      EXPECT_EQ(result.check, shape_check::wrong_shape) << c.what;
      EXPECT_STREQ(result.why, c.why) << c.what;
    }
  }
}

TEST_F(ObjectShape, BytesThatAreNotMemoryAreToldApartFromTheWrongObject) {
  // 0x1234 lies outside both regions, so nothing there can be read.
  EXPECT_EQ(check_levels_table(0x1234, query, names).check, shape_check::not_memory);
  EXPECT_EQ(check_campaign_list(0x1234, query, names, 0).check, shape_check::not_memory);
  // The fields run past the end of the arena by one byte; one byte earlier they fit.
  EXPECT_EQ(check_levels_table(at(sizeof arena - row_map_at::end_of_fields + 1), query, names).check, shape_check::not_memory);
  // Fitting is only the first test: the zeroed arena bytes there are readable but no object, so
  // the result becomes wrong_shape.
  EXPECT_EQ(check_levels_table(at(sizeof arena - row_map_at::end_of_fields), query, names).check, shape_check::wrong_shape);
  // UINTPTR_MAX - 8 leaves no room for the fields without wrapping, which counts as not memory.
  EXPECT_EQ(check_campaign_list(UINTPTR_MAX - 8, query, names, 0).check, shape_check::not_memory);
  // An image's constants can be read but not written.
  EXPECT_EQ(check_campaign_list(reinterpret_cast<std::uintptr_t>(image_constants) - 64, query, names, 0).check,
            shape_check::not_memory);
}

TEST_F(ObjectShape, ARowIsReadWholeAndItsSharedCountsWritten) {
  // The row's first field must point into the image, and each non-null shared object must be
  // aligned writable heap memory, since raising and dropping write their counts.
  struct {
    const char* what;
    std::size_t offset;
    std::uintptr_t value;
    shape_check check;
  } cases[] = {
      {"a row that begins with a name", 0, 0x0000001100000022, shape_check::wrong_shape},
      {"a shared object in unknown memory", level_row_at::shared_first, 0x7000, shape_check::wrong_shape},
      {"a shared object in the image", level_row_at::shared_second,
       reinterpret_cast<std::uintptr_t>(image_constants), shape_check::wrong_shape},
      {"a shared object unaligned", level_row_at::shared_second, at(shared_at + 3), shape_check::wrong_shape},
  };
  for (auto& c : cases) {
    SetUp();
    put(row, c.offset, c.value);
    EXPECT_EQ(check_level_row(row, query).check, c.check) << c.what;
  }
  EXPECT_EQ(check_level_row(0, query).check, shape_check::not_memory);
  // A row starting 168 bytes before the arena's end runs 8 bytes past it, a level row being 176
  // bytes, so the result is not_memory and not wrong_shape.
  EXPECT_EQ(check_level_row(at(sizeof arena - 168), query).check, shape_check::not_memory);
}

}  // namespace
}  // namespace quellix
