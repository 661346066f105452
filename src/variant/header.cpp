#include "variant/header.h"

#include <initializer_list>

#include "variant/messages.h"
#include "variant/string_table.h"
#include "variant/variant.h"

namespace megalo {

namespace {

// A run of fields of this half; kept ones go to the next free settings value.
struct Field {
  uint8_t width;
  bool kept;
};
constexpr Field skip(uint8_t width) { return {width, false}; }
constexpr Field keep(uint8_t width) { return {width, true}; }

struct Settings {
  Variant& variant;
  size_t next = 0;
};

Status read_fields(BitReader& reader, Settings& settings, std::initializer_list<Field> fields) {
  for (const Field& field : fields) {
    auto value = reader.read_bits(field.width);
    if (!value) return std::move(value.error());
    if (field.kept) settings.variant.settings[settings.next++] = static_cast<uint16_t>(*value);
  }
  return {};
}

Status read_fields(BitReader& reader, std::initializer_list<uint32_t> widths) {
  for (uint32_t width : widths) {
    auto value = reader.read_bits(width);
    if (!value) return std::move(value.error());
  }
  return {};
}

// Characters of the given width up to a 0 (consumed) or the maximum count, whichever first.
Status read_text(BitReader& reader, uint32_t char_width, int max_chars) {
  for (int i = 0; i < max_chars; ++i) {
    auto c = reader.read_bits(char_width);
    if (!c) return std::move(c.error());
    if (*c == 0) break;
  }
  return {};
}

Status read_traits(BitReader& reader, PlayerTraits* out) {
  auto traits = read_player_traits(reader);
  if (!traits) return std::move(traits.error());
  if (out) *out = *traits;
  return {};
}

Status read_fixed_header(BitReader& reader, Variant& variant, uint64_t& kind, uint64_t& mode) {
  auto version = reader.read_bits(32);
  if (!version) return std::move(version.error());
  if (*version != 0x6a && *version != 0x6b) return DecodeError::invalid("encoding version " + hex(*version));
  variant.encoding_version = static_cast<uint32_t>(*version);

  MEGALO_TRY(read_fields(reader, {32}));
  auto header_kind = reader.read_bits(4);
  if (!header_kind) return std::move(header_kind.error());
  kind = *header_kind;
  MEGALO_TRY(read_fields(reader, {32, 64, 64, 64, 64, 3}));
  auto header_mode = reader.read_bits(3);
  if (!header_mode) return std::move(header_mode.error());
  mode = *header_mode;
  return read_fields(reader, {3, 32, 8});
}

Status read_stamps_and_texts(BitReader& reader, uint64_t kind, uint64_t mode) {
  for (int i = 0; i < 2; ++i) {
    MEGALO_TRY(read_fields(reader, {64, 64}));
    MEGALO_TRY(read_text(reader, 8, 16));
    MEGALO_TRY(read_fields(reader, {1}));
  }
  for (int i = 0; i < 2; ++i) MEGALO_TRY(read_text(reader, 16, 128));
  if (kind == 4 || kind == 5) MEGALO_TRY(read_fields(reader, {32}));
  if (kind == 7) MEGALO_TRY(read_fields(reader, {8}));
  if (mode == 1) MEGALO_TRY(read_fields(reader, {8, 2, 2, 8, 32}));
  if (mode == 2) MEGALO_TRY(read_fields(reader, {2, 32}));
  return {};
}

Status read_slots_and_block(BitReader& reader) {
  for (int slot = 0; slot < 8; ++slot) {
    MEGALO_TRY(read_fields(reader, {4}));
    auto names = read_string_table(reader, 1, 5, 6);
    if (!names) return std::move(names.error());
    MEGALO_TRY(read_fields(reader, {4, 1, 32, 32, 32, 5}));
  }
  MEGALO_TRY(read_fields(reader, {2}));
  for (int entry = 0; entry < 30; ++entry) {
    MEGALO_TRY(read_fields(reader, {1}));
    auto flag = reader.read_bool();
    if (!flag) return std::move(flag.error());
    if (!*flag) MEGALO_TRY(read_fields(reader, {7}));
    MEGALO_TRY(read_fields(reader, {8, 8, 8, 4}));
  }
  return {};
}

}  // namespace

Status read_header_and_settings(BitReader& reader, Variant& variant) {
  uint64_t kind = 0;
  uint64_t mode = 0;
  MEGALO_TRY(read_fixed_header(reader, variant, kind, mode));
  MEGALO_TRY(read_stamps_and_texts(reader, kind, mode));

  Settings settings{variant};
  MEGALO_TRY(read_fields(reader, settings, {skip(1), keep(1), skip(1), skip(1), skip(1)}));
  MEGALO_TRY(read_fields(reader, settings,
                   {keep(8), keep(5), skip(4), keep(7), skip(5), skip(1), skip(1), skip(1), skip(1), keep(6),
                    keep(7), keep(8), keep(8), keep(8), keep(4), keep(4), keep(6)}));
  MEGALO_TRY(read_traits(reader, &variant.settings_traits[0]));
  MEGALO_TRY(read_fields(reader, settings, {skip(1), keep(2), keep(5), keep(6)}));
  MEGALO_TRY(read_traits(reader, &variant.settings_traits[1]));
  MEGALO_TRY(read_fields(reader, {8, 8}));
  for (int i = 0; i < 3; ++i) MEGALO_TRY(read_traits(reader, nullptr));
  MEGALO_TRY(read_fields(reader, {7, 7, 7}));
  MEGALO_TRY(read_fields(reader, settings, {keep(3)}));
  MEGALO_TRY(read_fields(reader, {3, 2}));
  return read_slots_and_block(reader);
}

}  // namespace megalo
