#include "content/object_shape.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "content/campaign_list.h"
#include "content/level_row.h"
#include "content/row_map.h"

namespace quellix {
namespace {

// Counts an engine container never reaches; anything above is not a count.
constexpr std::int64_t count_limit = std::int64_t{1} << 26;

template <typename T>
T field(std::uintptr_t base, std::size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(base + offset), sizeof value);
  return value;
}

shape_result wrong(const char* why) { return {shape_check::wrong_shape, why}; }

// An object's header: its table of functions in a module's image, its class readable, and
// flags of a live object of the game's.
const char* header_problem(std::uintptr_t object, region_query query) {
  if (!is_image_constant(field<std::uintptr_t>(object, object_at::functions), query)) {
    return "its first field does not point at a table of functions";
  }
  const auto class_object = field<std::uintptr_t>(object, object_at::class_pointer);
  if (class_object == 0 || class_object % 8 != 0 || !range_is_readable(class_object, struct_at::end, query)) {
    return "its class pointer does not point at an object";
  }
  const auto flags = field<std::int32_t>(object, object_at::flags);
  if (flags & object_flag::class_default) return "it is its class's default object, not one the game uses";
  if (flags & (object_flag::begin_destroyed | object_flag::finish_destroyed)) return "the game is destroying it";
  return nullptr;
}

// An object whose own name is `name`: its bytes readable and its name equal.
bool named(std::uintptr_t object, engine_name name, region_query query) {
  return object != 0 && object % 8 == 0 && range_is_readable(object, object_at::header_end, query) &&
         field<engine_name>(object, object_at::name) == name;
}

// The class of `object`, or a class it derives from, is named `name`. The chain is walked as far
// as the engine's class trees reach, never further.
constexpr int class_depth_limit = 64;

bool derives_from(std::uintptr_t object, engine_name name, region_query query) {
  auto at = field<std::uintptr_t>(object, object_at::class_pointer);
  for (int depth = 0; depth < class_depth_limit && at != 0; ++depth) {
    if (at % 8 != 0 || !range_is_readable(at, struct_at::end, query)) return false;
    if (field<engine_name>(at, object_at::name) == name) return true;
    at = field<std::uintptr_t>(at, struct_at::super);
  }
  return false;
}

// A property's kind is named `name` (the kind's first field is its name).
bool property_of_kind(std::uintptr_t property, engine_name name, region_query query) {
  const auto kind = field<std::uintptr_t>(property, property_at::kind);
  return kind != 0 && kind % 8 == 0 && range_is_readable(kind, 8, query) && field<engine_name>(kind, 0) == name;
}

// The class of `object` (or one it derives from) declares, at `offset`, an array of row handles.
constexpr int property_limit = 4096;

bool class_declares_handles(std::uintptr_t object, std::size_t offset, const shape_names& names, region_query query) {
  auto at = field<std::uintptr_t>(object, object_at::class_pointer);
  for (int depth = 0; depth < class_depth_limit && at != 0; ++depth) {
    if (at % 8 != 0 || !range_is_readable(at, struct_at::end, query)) return false;
    auto property = field<std::uintptr_t>(at, struct_at::properties);
    for (int n = 0; n < property_limit && property != 0; ++n) {
      if (property % 8 != 0 || !range_is_readable(property, property_at::end, query)) return false;
      if (field<std::int32_t>(property, property_at::offset) == static_cast<std::int32_t>(offset) &&
          property_of_kind(property, names.array_property, query)) {
        const auto inner = field<std::uintptr_t>(property, property_at::inner);
        return inner != 0 && inner % 8 == 0 && range_is_readable(inner, property_at::end, query) &&
               property_of_kind(inner, names.struct_property, query) &&
               field<std::int32_t>(inner, property_at::element_size) == static_cast<std::int32_t>(campaign_handle_size) &&
               named(field<std::uintptr_t>(inner, property_at::inner), names.row_handle, query);
      }
      property = field<std::uintptr_t>(property, property_at::next);
    }
    at = field<std::uintptr_t>(at, struct_at::super);
  }
  return false;
}

// An array of `capacity` elements of `size` bytes at `pointer`, holding `count`: writable over
// its whole capacity. The engine's arrays give their memory back when their capacity drops to
// nothing, so an empty one points nowhere.
bool array_fits(std::uintptr_t pointer, std::int64_t count, std::int64_t capacity, std::size_t size,
                region_query query) {
  if (count < 0 || capacity < 0 || count > capacity || capacity > count_limit) return false;
  if (capacity == 0) return pointer == 0;
  if (pointer == 0 || pointer % 4 != 0) return false;
  return range_is_writable(pointer, static_cast<std::size_t>(capacity) * size, query);
}

bool is_power_of_two(std::int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// The object's own bytes: the header read, the fields from `first_written` to `end` written.
bool own_bytes_usable(std::uintptr_t address, std::size_t first_written, std::size_t end, region_query query) {
  return range_is_readable(address, first_written, query) &&
         range_is_writable(address + first_written, end - first_written, query);
}

}  // namespace

shape_result check_levels_table(std::uintptr_t table, region_query query, const shape_names& names) {
  if (table > UINTPTR_MAX - row_map_at::end_of_fields) return {shape_check::not_memory, "it runs past the address space"};
  if (!own_bytes_usable(table, row_map_at::first_field, row_map_at::end_of_fields, query)) {
    return {shape_check::not_memory, "its bytes are not writable memory"};
  }
  if (table % 8 != 0) return wrong("it is not aligned to 8 bytes");
  if (const char* problem = header_problem(table, query)) return wrong(problem);
  if (!derives_from(table, names.data_table, query)) return wrong("it is no data table");
  const auto row_struct = field<std::uintptr_t>(table, levels_table_row_struct);
  if (row_struct == 0 || row_struct % 8 != 0 || !range_is_readable(row_struct, struct_at::end, query) ||
      header_problem(row_struct, query) || !derives_from(row_struct, names.script_struct, query)) {
    return wrong("its row structure is not a structure");
  }
  // The clone is a copy of the source row's bytes: rows of another size are another kind of row.
  if (field<std::int32_t>(row_struct, struct_at::size) != static_cast<std::int32_t>(level_row_size)) {
    return wrong("its rows are not level rows (their structure's size is not a level row's)");
  }
  const auto count = field<std::int32_t>(table, row_map_at::slot_count);
  if (!array_fits(field<std::uintptr_t>(table, row_map_at::slots), count,
                  field<std::int32_t>(table, row_map_at::slot_capacity), row_map_slot_size, query)) {
    return wrong("its row slots do not match their count and capacity");
  }
  const auto bits_in_use = field<std::int32_t>(table, row_map_at::bits_in_use);
  const auto bit_capacity = field<std::int32_t>(table, row_map_at::bit_capacity);
  if (bits_in_use != count || bit_capacity < bits_in_use || bit_capacity > count_limit) {
    return wrong("its allocation bits do not match its slots");
  }
  if (bit_capacity > row_map_inline_bit_capacity &&
      !array_fits(field<std::uintptr_t>(table, row_map_at::bits_pointer), 0, (bit_capacity + 31) / 32, 4, query)) {
    return wrong("its allocation bits do not match their capacity");
  }
  const auto free_slots = field<std::int32_t>(table, row_map_at::free_slots);
  if (free_slots < 0 || free_slots > count) return wrong("its free slot count does not match its slots");
  const auto buckets = field<std::int32_t>(table, row_map_at::bucket_count);
  const auto heads = field<std::uintptr_t>(table, row_map_at::bucket_heads);
  if (!is_power_of_two(buckets) || buckets > count_limit) return wrong("its bucket count is not a power of two");
  if (buckets == 1 ? heads != 0 : !array_fits(heads, buckets, buckets, 4, query)) {
    return wrong("its bucket heads do not match their count");
  }
  return {};
}

shape_result check_campaign_list(std::uintptr_t list, region_query query, const shape_names& names,
                                 std::uintptr_t table) {
  if (list > UINTPTR_MAX - campaign_at::end_of_fields) return {shape_check::not_memory, "it runs past the address space"};
  if (!own_bytes_usable(list, campaign_at::first_field, campaign_at::end_of_fields, query)) {
    return {shape_check::not_memory, "its bytes are not writable memory"};
  }
  if (list % 8 != 0) return wrong("it is not aligned to 8 bytes");
  if (const char* problem = header_problem(list, query)) return wrong(problem);
  const auto handles = field<std::uintptr_t>(list, campaign_at::handles);
  const auto count = field<std::int32_t>(list, campaign_at::count);
  if (!array_fits(handles, count, field<std::int32_t>(list, campaign_at::capacity), campaign_handle_size, query)) {
    return wrong("its handles do not match their count and capacity");
  }
  if (count == 0) {
    if (!class_declares_handles(list, campaign_at::handles, names, query)) {
      return wrong("its class declares no list of row handles where the list lies");
    }
    return {};
  }
  // Each handle's first field is the table it refers to: an array of anything else holds other
  // values there.
  const std::uintptr_t refers_to = table ? table : field<std::uintptr_t>(handles, 0);
  for (std::int32_t i = 0; i < count; ++i) {
    if (field<std::uintptr_t>(handles + static_cast<std::size_t>(i) * campaign_handle_size, 0) != refers_to) {
      return wrong(table ? "its handles do not refer to the levels table" : "its handles do not refer to one table");
    }
  }
  if (!table) {
    const shape_result referred = check_levels_table(refers_to, query, names);
    if (referred.check != shape_check::ok) return wrong("its handles do not refer to a levels table");
  }
  return {};
}

shape_result check_level_row(std::uintptr_t row, region_query query) {
  if (row == 0 || row % 8 != 0 || !range_is_readable(row, level_row_size, query)) {
    return {shape_check::not_memory, "the row is not readable memory"};
  }
  if (!is_image_constant(field<std::uintptr_t>(row, 0), query)) return wrong("the row does not begin with a table of functions");
  for (std::size_t at : {level_row_at::shared_first, level_row_at::shared_second}) {
    const auto shared = field<std::uintptr_t>(row, at);
    if (shared != 0 && (shared % 8 != 0 || !range_is_writable(shared + shared_object_refs, 4, query))) {
      return wrong("a shared object of the row is not writable memory");
    }
  }
  return {};
}

std::string shape_refusal(const shape_result& shape, std::uint64_t address, const char* kind) {
  const auto shown = static_cast<unsigned long long>(address);
  char reason[256];  // as long as a refusal's reason may be anywhere else
  if (shape.check == shape_check::not_memory) {
    std::snprintf(reason, sizeof reason, "%llx is not writable engine memory", shown);
  } else {
    std::snprintf(reason, sizeof reason, "%llx does not hold %s (%s)", shown, kind, shape.why);
  }
  return reason;
}

}  // namespace quellix
