/*
 * Reads the fixed front of a variant, the header and the settings, which come before the script
 * section. Most fields are read from name-and-width lists by read_fields and then dropped. Fields
 * marked with keep are written, in order, into successive variant.settings values, and two traits
 * records go into settings_traits. The header's kind and mode choose which optional fields follow
 * the stamps and wide texts. read_header_and_settings calls the parts in stream order, and their
 * scopes and list elements give each field its path for a hooked reader.
 */
#include "variant/header.h"

#include <initializer_list>
#include <string_view>

#include "variant/decoder_instance.h"
#include "variant/messages.h"
#include "variant/string_table.h"
#include "variant/variant.h"

namespace quellix {

namespace {

// A field of this half: its name in the record being read and its width. Kept fields go to the
// next free settings value.
struct header_field {
  std::string_view name;
  uint8_t width;
  // Defaults to false, so brace-listed fields are read and dropped. Only keep sets it.
  bool kept = false;
};
constexpr header_field keep(std::string_view name, uint8_t width) { return {name, width, true}; }

struct kept_settings {
  game_variant& variant;
  // Index of the next settings value. It advances only on kept fields and carries across
  // read_fields calls, so the order of calls decides which setting each kept field fills.
  size_t next = 0;
};

template <class Reader>
decode_status read_fields(Reader& reader, std::initializer_list<header_field> fields,
                          kept_settings* settings = nullptr) {
  for (const header_field& field : fields) {
    auto value = reader.read_bits(field.width, field.name);
    if (!value) return std::move(value.error());
    // Kept widths here are at most 8 bits, so the cast to 16 bits loses nothing.
    if (field.kept) settings->variant.settings[settings->next++] = static_cast<uint16_t>(*value);
  }
  return {};
}

// Characters of the given width up to a 0 (consumed) or the maximum count, whichever first.
template <class Reader>
decode_status read_text(Reader& reader, std::string_view name, uint32_t char_width, int max_chars) {
  auto text = reader.list(name);
  // With 16 eight-bit characters and no zero, the text takes 128 bits. A zero first character
  // takes 8.
  for (int i = 0; i < max_chars; ++i) {
    auto element = reader.element(static_cast<uint64_t>(i));
    auto c = reader.read_bits(char_width);
    if (!c) return std::move(c.error());
    // The zero is read as its own element and ends the text.
    if (*c == 0) break;
  }
  return {};
}

template <class Reader>
decode_status read_traits(Reader& reader, player_traits* out) {
  auto traits = read_player_traits(reader);
  if (!traits) return std::move(traits.error());
  // With a null out, the record is read only to move the stream past it.
  if (out) *out = *traits;
  return {};
}

template <class Reader>
decode_status read_fixed_header(Reader& reader, game_variant& variant, uint64_t& kind, uint64_t& mode) {
  auto version = reader.read_bits(32, "encoding_version");
  if (!version) return std::move(version.error());
  // Any version other than 0x6a or 0x6b is refused before anything else is stored in the variant.
  if (*version != 0x6a && *version != 0x6b) {
    return reader.refuse_field("encoding version " + hex(*version), "0x6a, 0x6b");
  }
  variant.encoding_version = static_cast<uint32_t>(*version);

  QUELLIX_TRY(read_fields(reader, {{"field_32", 32}}));
  auto header_kind = reader.read_bits(4, "kind");
  if (!header_kind) return std::move(header_kind.error());
  // kind and mode go back through the references for read_stamps_and_texts to choose optional
  // fields.
  kind = *header_kind;
  QUELLIX_TRY(read_fields(reader, {{"field_68", 32},
                                  {"field_100", 64},
                                  {"field_164", 64},
                                  {"field_228", 64},
                                  {"field_292", 64},
                                  {"field_356", 3}}));
  auto header_mode = reader.read_bits(3, "mode");
  if (!header_mode) return std::move(header_mode.error());
  mode = *header_mode;
  return read_fields(reader, {{"field_362", 3}, {"field_365", 32}, {"field_397", 8}});
}

template <class Reader>
decode_status read_stamps_and_texts(Reader& reader, uint64_t kind, uint64_t mode) {
  {
    auto stamps = reader.list("stamps");
    // Each of the two stamps is 128 bits, then a text of up to 16 characters, then a 1-bit flag.
    for (uint64_t i = 0; i < 2; ++i) {
      auto element = reader.element(i);
      QUELLIX_TRY(read_fields(reader, {{"value_64_a", 64}, {"value_64_b", 64}}));
      QUELLIX_TRY(read_text(reader, "text", 8, 16));
      QUELLIX_TRY(read_fields(reader, {{"flag", 1}}));
    }
  }
  {
    auto texts = reader.list("wide_texts");
    for (uint64_t i = 0; i < 2; ++i) {
      auto element = reader.element(i);
      QUELLIX_TRY(read_text(reader, "text", 16, 128));
    }
  }
  // Kinds 4 and 5 add 32 bits and kind 7 adds 8. Every other kind adds nothing.
  if (kind == 4 || kind == 5) QUELLIX_TRY(read_fields(reader, {{"kind_value", 32}}));
  if (kind == 7) QUELLIX_TRY(read_fields(reader, {{"kind_value", 8}}));
  // Mode 1 adds 8 + 2 + 2 + 8 + 32 = 52 bits and mode 2 adds 34. Other modes add none.
  if (mode == 1) {
    QUELLIX_TRY(read_fields(reader, {{"mode_value_8_a", 8},
                                    {"mode_value_2_a", 2},
                                    {"mode_value_2_b", 2},
                                    {"mode_value_8_b", 8},
                                    {"mode_value_32", 32}}));
  }
  if (mode == 2) QUELLIX_TRY(read_fields(reader, {{"mode_value_2_a", 2}, {"mode_value_32", 32}}));
  return {};
}

template <class Reader>
decode_status read_slots_and_block(Reader& reader) {
  {
    auto slots = reader.list("slots");
    // Each of the 8 slots is 4 bits, a string table, then 4 + 1 + 96 + 5 = 106 more bits.
    for (uint64_t slot = 0; slot < 8; ++slot) {
      auto element = reader.element(slot);
      QUELLIX_TRY(read_fields(reader, {{"value_4_a", 4}}));
      {
        auto scope = reader.scope("names");
        auto names = read_string_table(reader, 1, 5, 6);
        if (!names) return std::move(names.error());
      }
      QUELLIX_TRY(read_fields(reader, {{"value_4_b", 4},
                                      {"value_1", 1},
                                      {"value_32_a", 32},
                                      {"value_32_b", 32},
                                      {"value_32_c", 32},
                                      {"value_5", 5}}));
    }
  }
  QUELLIX_TRY(read_fields(reader, {{"after_slots", 2}}));
  auto block = reader.list("entries");
  // Each of the 30 entries is 1 + 1 + 28 = 30 bits. When its flag is clear, it takes 7 more, for
  // 37.
  for (uint64_t entry = 0; entry < 30; ++entry) {
    auto element = reader.element(entry);
    QUELLIX_TRY(read_fields(reader, {{"value_1", 1}}));
    auto flag = reader.read_bool("flag");
    if (!flag) return std::move(flag.error());
    // value_7 is present only when the flag read just before it is false.
    if (!*flag) QUELLIX_TRY(read_fields(reader, {{"value_7", 7}}));
    QUELLIX_TRY(read_fields(reader, {{"value_8_a", 8}, {"value_8_b", 8}, {"value_8_c", 8}, {"value_4", 4}}));
  }
  return {};
}

template <class Reader>
decode_status read_settings(Reader& reader, game_variant& variant) {
  auto scope = reader.scope("settings");
  kept_settings settings{variant};
  // The kept fields of all four calls share one kept_settings, so kept_0 to kept_15 fill settings
  // 0 to 15 in stream order.
  QUELLIX_TRY(read_fields(reader,
                         {{"flag_a", 1}, keep("kept_0", 1), {"flag_b", 1}, {"flag_c", 1}, {"flag_d", 1},
                          keep("kept_1", 8), keep("kept_2", 5), {"value_4", 4}, keep("kept_3", 7),
                          {"value_5", 5}, {"flag_e", 1}, {"flag_f", 1}, {"flag_g", 1}, {"flag_h", 1},
                          keep("kept_4", 6), keep("kept_5", 7), keep("kept_6", 8), keep("kept_7", 8),
                          keep("kept_8", 8), keep("kept_9", 4), keep("kept_10", 4), keep("kept_11", 6)},
                         &settings));
  {
    auto traits = reader.scope("traits_a");
    QUELLIX_TRY(read_traits(reader, &variant.settings_traits[0]));
  }
  QUELLIX_TRY(read_fields(reader, {{"flag_i", 1}, keep("kept_12", 2), keep("kept_13", 5), keep("kept_14", 6)},
                         &settings));
  {
    auto traits = reader.scope("traits_b");
    QUELLIX_TRY(read_traits(reader, &variant.settings_traits[1]));
  }
  QUELLIX_TRY(read_fields(reader, {{"value_8_a", 8}, {"value_8_b", 8}}));
  {
    auto others = reader.list("other_traits");
    for (uint64_t i = 0; i < 3; ++i) {
      auto element = reader.element(i);
      // Three more traits records are read and then dropped.
      QUELLIX_TRY(read_traits(reader, nullptr));
    }
  }
  QUELLIX_TRY(read_fields(reader, {{"value_7_a", 7}, {"value_7_b", 7}, {"value_7_c", 7}}));
  QUELLIX_TRY(read_fields(reader, {keep("kept_15", 3)}, &settings));
  return read_fields(reader, {{"value_3", 3}, {"value_2", 2}});
}

}  // namespace

template <class Reader>
decode_status read_header_and_settings(Reader& reader, game_variant& variant) {
  // Both stay 0 unless read_fixed_header reads them, so a failed header leaves them unused.
  uint64_t kind = 0;
  uint64_t mode = 0;
  {
    // The header scope closes before the settings, so settings paths are not nested under header.
    auto header = reader.scope("header");
    QUELLIX_TRY(read_fixed_header(reader, variant, kind, mode));
    QUELLIX_TRY(read_stamps_and_texts(reader, kind, mode));
  }
  QUELLIX_TRY(read_settings(reader, variant));
  // Slots and entries come last, outside any named scope.
  return read_slots_and_block(reader);
}

// For the reader this object is compiled for (decoder_instance.h).
template decode_status read_header_and_settings(instance_reader&, game_variant&);

}  // namespace quellix
