#include "content/object_shape.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "content/campaign_list.h"
#include "content/level_row.h"
#include "content/row_map.h"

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

// An object's header: its table of functions in a module's image, its class readable.
const char* header_problem(std::uintptr_t object, region_query query) {
  if (!is_image_constant(field<std::uintptr_t>(object, object_at::functions), query)) {
    return "its first field does not point at a table of functions";
  }
  const auto class_object = field<std::uintptr_t>(object, object_at::class_pointer);
  if (class_object == 0 || class_object % 8 != 0 || !range_is_readable(class_object, object_at::header_end, query)) {
    return "its class pointer does not point at an object";
  }
  return nullptr;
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

shape_result check_levels_table(std::uintptr_t table, region_query query) {
  if (table > UINTPTR_MAX - row_map_at::end_of_fields) return {shape_check::not_memory, "it runs past the address space"};
  if (!own_bytes_usable(table, row_map_at::first_field, row_map_at::end_of_fields, query)) {
    return {shape_check::not_memory, "its bytes are not writable memory"};
  }
  if (table % 8 != 0) return wrong("it is not aligned to 8 bytes");
  if (const char* problem = header_problem(table, query)) return wrong(problem);
  const auto row_struct = field<std::uintptr_t>(table, levels_table_row_struct);
  if (row_struct == 0 || row_struct % 8 != 0 || !range_is_readable(row_struct, object_at::header_end, query) ||
      header_problem(row_struct, query)) {
    return wrong("its row structure is not an object");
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

shape_result check_campaign_list(std::uintptr_t list, region_query query) {
  if (list > UINTPTR_MAX - campaign_at::end_of_fields) return {shape_check::not_memory, "it runs past the address space"};
  if (!own_bytes_usable(list, campaign_at::first_field, campaign_at::end_of_fields, query)) {
    return {shape_check::not_memory, "its bytes are not writable memory"};
  }
  if (list % 8 != 0) return wrong("it is not aligned to 8 bytes");
  if (const char* problem = header_problem(list, query)) return wrong(problem);
  if (!array_fits(field<std::uintptr_t>(list, campaign_at::handles), field<std::int32_t>(list, campaign_at::count),
                  field<std::int32_t>(list, campaign_at::capacity), campaign_handle_size, query)) {
    return wrong("its handles do not match their count and capacity");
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

void shape_refusal(const shape_result& shape, std::uint64_t address, const char* kind, char* reason,
                   std::size_t reason_size, char* logged, std::size_t logged_size) {
  const auto shown = static_cast<unsigned long long>(address);
  if (shape.check == shape_check::not_memory) {
    std::snprintf(reason, reason_size, "%llx is not writable engine memory", shown);
    std::snprintf(logged, logged_size, "%s", reason);
  } else {
    std::snprintf(reason, reason_size, "%llx does not hold %s", shown, kind);
    std::snprintf(logged, logged_size, "%s (%s)", reason, shape.why);
  }
}
