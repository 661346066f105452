#pragma once
// Writes Megalo variants field by field, so that tests state a variant as its fields rather than
// as opaque bytes. Values are written as stored in the stream (an index-or-none as index + 1).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellix::testing {

class bit_writer {
 public:
  // The value's low width bits, most significant first.
  void put(uint64_t value, uint32_t width);
  void put_bool(bool value) { put(value ? 1 : 0, 1); }

  uint64_t bit_count() const { return bits_; }
  // Padded with zero bits to a whole byte.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Every field width in write order: the same sequence the decoder reads.
  const std::vector<uint8_t>& widths() const { return widths_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> widths_;
  uint64_t bits_ = 0;
};

using writes = std::function<void(bit_writer&)>;

// Operands (stored values; fields the tag does not carry are not written).
void put_number_operand(bit_writer& w, uint64_t tag, uint64_t value = 0, uint64_t extra = 0);
void put_object_operand(bit_writer& w, uint64_t tag, uint64_t value = 0, uint64_t extra = 0);
void put_player_operand(bit_writer& w, uint64_t tag, uint64_t value = 0);
void put_team_operand(bit_writer& w, uint64_t tag, uint64_t value = 0);
void put_timer_operand(bit_writer& w, uint64_t tag);
void put_player_set(bit_writer& w, uint64_t tag);
void put_optional_value(bit_writer& w, bool present, uint64_t value, uint32_t width);

// Condition header, action type and whole triggers.
void put_condition_header(bit_writer& w, uint64_t type, bool flag = false, uint64_t value_9 = 0, uint64_t value_10 = 0);
void put_action_type(bit_writer& w, uint64_t type);
struct trigger_plan {
  uint64_t type = 0;
  uint64_t value_3 = 0;
  std::optional<uint64_t> label = std::nullopt;  // type 5: clear flag and this label; nullopt: set flag
  uint64_t value_9 = 0;
  uint64_t value_10_first = 0;
  uint64_t value_10_second = 0;
  uint64_t value_11 = 0;
};
void put_trigger(bit_writer& w, const trigger_plan& t);

// Small valid elements for lists.
void put_timer_condition(bit_writer& w);           // type 5, 28 bits
void put_empty_action(bit_writer& w);              // type 21, 7 bits
void put_apply_traits_action(bit_writer& w, uint64_t index);  // type 11, 18 bits
void put_plain_trigger(bit_writer& w);             // type 0, 46 bits

// String tables.
struct table_plan {
  // Per entry, per language: the offset when that language is present.
  std::vector<std::array<std::optional<uint64_t>, 12>> entries;
  std::vector<uint8_t> buffer;
  std::optional<uint64_t> size;  // written size field; default buffer.size()
  bool compressed = false;
};
// One entry per text, language 0 present, texts NUL-terminated one after another.
table_plan texts(const std::vector<std::string>& strings);
void put_string_table(bit_writer& w, uint32_t count_width, uint32_t offset_width, uint32_t size_width,
                      const table_plan& table);

void put_player_traits(bit_writer& w, std::optional<uint64_t> optional_value = std::nullopt, uint64_t fill = 0);

struct filter_plan {
  uint64_t string_index = 0;  // stored
  uint64_t flags = 0;
  uint64_t constraint = 0;  // stored, written when flags has the middle bit
};

// Order of the twenty variable declarations.
enum variable_row {
  row_global_numbers, row_global_timers, row_global_teams, row_global_players, row_global_objects,
  row_player_numbers, row_player_timers, row_player_teams, row_player_players, row_player_objects,
  row_object_numbers, row_object_timers, row_object_teams, row_object_players, row_object_objects,
  row_team_numbers, row_team_timers, row_team_teams, row_team_players, row_team_objects,
};
extern const std::array<uint32_t, 20> variable_count_widths;

struct script_traits_plan {
  uint64_t name = 0;
  uint64_t description = 0;
};

// A whole variant; the defaults make the smallest valid one.
struct variant_plan {
  uint64_t version = 0x6a;
  uint64_t header_kind = 0;
  uint64_t header_mode = 0;
  std::array<std::string, 2> short_texts;
  std::array<std::u16string, 2> wide_texts;
  std::array<uint16_t, 17> settings{};  // kept values, in stream order, masked to their widths
  std::optional<uint64_t> traits_optional_value;  // for every trait set
  table_plan slot_names;                           // the name table of every slot record
  bool block_flags = true;                        // thirty-entry block: flag 1 skips the 7 bits

  std::vector<script_traits_plan> script_traits;
  std::optional<uint64_t> script_traits_count;  // written instead of the list size
  uint64_t user_options = 0;
  table_plan strings;
  std::vector<writes> conditions;
  std::vector<writes> actions;
  std::vector<writes> triggers;
  std::optional<uint64_t> condition_count;
  std::optional<uint64_t> action_count;
  std::optional<uint64_t> trigger_count;
  std::array<uint64_t, 20> variables{};  // counts; elements are written for rows that have them
  uint64_t hud_widgets = 0;
  std::array<uint64_t, 7> optional_indices{};  // stored
  std::array<uint32_t, 64> flag_words{};
  std::vector<filter_plan> filters;
  std::optional<uint64_t> filter_count;
  uint64_t extra_bits = 0;  // zero bits after the last field
};

struct built_variant {
  std::vector<uint8_t> bytes;
  uint64_t bits = 0;                        // the variant's own bits, without the byte fill
  std::map<std::string, uint64_t> marks;    // bit position where each section starts
  std::vector<uint8_t> widths;
};

built_variant build_variant(const variant_plan& plan);

// One valid element of every accepted condition, action and trigger type.
std::vector<writes> every_condition();
std::vector<writes> every_action();  // its type-11 action names script traits 0
std::vector<writes> every_trigger();
// A valid variant that uses every part of the format at least once.
variant_plan rich_variant_plan();

}  // namespace quellix::testing
