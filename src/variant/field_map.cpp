/*
 * Builds the field map that explain prints. It decodes the variant with a hooked reader whose
 * field_tracer records each field's dotted path, bit position, width and value, and each list's
 * start. scope_path holds the current path as a string plus a stack of earlier lengths, so leaving
 * a scope just truncates it. map_fields turns the first failure into a refusal with a bit range:
 * where the data ran out, the bits left over, the refused field, or, for check_variant's limits,
 * the field found by path. explain_text renders the fields and that refusal.
 */
#include "variant/field_map.h"

#include "variant/header.h"
#include "variant/script_section.h"

namespace quellix {

void scope_path::enter(std::string_view name) {
  // The mark is the length before the separator, so leave drops the dot along with the name.
  marks_.push_back(path_.size());
  if (!path_.empty()) path_ += '.';
  path_ += name;
}

void scope_path::enter(uint64_t index) {
  marks_.push_back(path_.size());
  // Indices attach without a dot, which gives paths such as actions[812].
  path_ += '[' + std::to_string(index) + ']';
}

void scope_path::leave() {
  // Each leave must match an earlier enter, since it pops that enter's mark.
  path_.resize(marks_.back());
  marks_.pop_back();
}

std::string scope_path::of(std::string_view name) const {
  // An empty name yields the scope's own path, as list starts and list elements use.
  if (name.empty()) return path_;
  if (path_.empty()) return std::string(name);
  std::string path = path_;
  path += '.';
  path += name;
  return path;
}

namespace {

class field_tracer : public field_hook {
 public:
  field_tracer(std::vector<mapped_field>& fields, std::vector<mapped_list>& lists) : fields_(fields), lists_(lists) {}

  void enter(std::string_view name) override { scope_.enter(name); }
  void enter_list(std::string_view name) override {
    scope_.enter(name);
    // The list's start is the count of fields traced so far, so even an empty list has a place
    // among the fields.
    lists_.push_back({fields_.size(), scope_.of({})});
  }
  void enter(uint64_t index) override { scope_.enter(index); }
  void leave() override { scope_.leave(); }
  void field(std::string_view name, uint64_t position, uint32_t width, uint64_t value) override {
    fields_.push_back({scope_.of(name), position, width, value});
  }
  // Only the name is kept, and a later run-out overwrites an earlier one.
  void out_of_data(std::string_view name, uint64_t, uint32_t) override { missing_ = scope_.of(name); }
  void refused(uint64_t position, std::string_view allowed) override {
    // judged tells map_fields that a value was refused, not that bits were left after decoding.
    judged_ = true;
    refused_at_ = position;
    allowed_ = allowed;
  }

  const std::string& missing() const { return missing_; }
  uint64_t refused_at() const { return refused_at_; }
  const std::string& allowed() const { return allowed_; }
  bool judged() const { return judged_; }

 private:
  std::vector<mapped_field>& fields_;
  std::vector<mapped_list>& lists_;
  scope_path scope_;
  std::string missing_;
  // last_field means the refusal named no position, and map_fields then blames the latest traced
  // field.
  uint64_t refused_at_ = last_field;
  std::string allowed_;
  bool judged_ = false;  // a field's value was refused (rather than the stream's length)
};

mapped_refusal at_field(decode_error error, const mapped_field& field, std::string allowed) {
  // The last bit is inclusive: a field at bit 40 of width 8 spans 40..47.
  return mapped_refusal{std::move(error),  field.path, field.position, field.position + field.width - 1, field.value,
                        std::move(allowed)};
}

const mapped_field* find_at(const std::vector<mapped_field>& fields, uint64_t position) {
  // Searched from the end, so the most recently traced field at that position is chosen.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if (it->position == position) return &*it;
  }
  return nullptr;
}

const mapped_field* find_path(const std::vector<mapped_field>& fields, const std::string& path) {
  // The first field traced with that exact path is chosen.
  for (const auto& field : fields) {
    if (field.path == path) return &field;
  }
  return nullptr;
}

}  // namespace

field_map map_oversized(uint64_t length) {
  field_map map;
  map.bit_length = length * 8;
  // The validator reads none of it: the refusal is the bits beyond what the simulation reads.
  if (decode_status size = check_variant_size(length); !size) {
    // The range runs from the first bit past the byte limit to the buffer's last bit. The refusal
    // has no path and no value.
    map.refusal = mapped_refusal{std::move(size.error()), {}, variant_byte_limit * 8, length * 8 - 1, {}, {}};
  }
  return map;
}

field_map map_fields(const uint8_t* data, uint64_t length) {
  // An oversized buffer is mapped without decoding, as the validator refuses it before reading.
  if (length > variant_byte_limit) return map_oversized(length);
  field_map map;
  map.bit_length = length * 8;

  field_tracer tracer(map.fields, map.lists);
  hooked_bit_reader reader(data, length, tracer);
  game_variant variant;
  decode_status decoded = read_header_and_settings(reader, variant);
  if (decoded) decoded = read_script_section(reader, variant);
  if (!decoded) {
    decode_error& error = decoded.error();
    if (error.kind == decode_error::error_kind::out_of_data) {
      // The path is the field the tracer saw run out. The range is the bits it wanted: position
      // 100 and width 8 give 100..107.
      map.refusal = mapped_refusal{std::move(error), tracer.missing(), error.position, error.position + error.width - 1,
                                   {}, {}};
    } else if (!tracer.judged()) {
      // Everything decoded, but too much is left.
      map.refusal = mapped_refusal{std::move(error), {}, reader.position(), map.bit_length - 1, {}, {}};
    } else {
      // With no refused position, the latest traced field is taken to be the refused one.
      // Otherwise the field at the refusal's position is taken.
      const mapped_field* field = tracer.refused_at() == field_hook::last_field
                                     ? (map.fields.empty() ? nullptr : &map.fields.back())
                                     : find_at(map.fields, tracer.refused_at());
      // With no matching field, the range is 0..0 and there is no path. explain_text then prints
      // only the invalid line.
      map.refusal = field ? at_field(std::move(error), *field, tracer.allowed())
                          : mapped_refusal{std::move(error), {}, 0, 0, {}, {}};
    }
    return map;
  }

  // The fill of the last byte: no field of the format, but bits the file holds.
  if (reader.remaining() > 0) (void)reader.read_bits(static_cast<uint32_t>(reader.remaining()), "fill");

  checked_field where;
  // The limit check runs only on a fully decoded variant, as it does in read_valid_variant.
  decode_status checked = check_variant(variant, &where);
  if (!checked) {
    const mapped_field* field = find_path(map.fields, where.path);
    map.refusal = field ? at_field(std::move(checked.error()), *field, where.allowed)
                        : mapped_refusal{std::move(checked.error()), {}, 0, 0, {}, {}};
  }
  return map;
}

std::string explain_text(const field_map& map) {
  std::string text;
  for (const auto& field : map.fields) {
    text += "bit " + std::to_string(field.position) + " width " + std::to_string(field.width) + " " + field.path +
            " = " + std::to_string(field.value) + "\n";
  }
  if (!map.refusal) {
    text += "valid\n";
    return text;
  }
  const mapped_refusal& r = *map.refusal;
  text += "invalid: " + describe(r.error) + "\n";
  const std::string bits = "bits " + std::to_string(r.first_bit) + ".." + std::to_string(r.last_bit);
  // Out of data: the line gives the width the field wanted and the bit where the data ends.
  if (r.error.kind == decode_error::error_kind::out_of_data) {
    text += "refused: " + (r.path.empty() ? std::string("a field") : r.path) + " (" + bits + ") wants " +
            std::to_string(r.error.width) + " bit(s); the data ends at bit " + std::to_string(map.bit_length) +
            "\n";
  } else if (r.value) {
    // Only field refusals carry a value, so this branch names the field, its value and the allowed
    // values.
    text += "refused: " + r.path + " (" + bits + ") value " + std::to_string(*r.value) + ", allowed " + r.allowed +
            "\n";
  } else if (r.path.empty() && r.first_bit <= r.last_bit && r.last_bit != 0) {
    // A first bit at or past the byte limit times 8 marks an oversized buffer. Any other pathless
    // range is data left after decoding.
    text += "refused: " + bits + (r.first_bit >= variant_byte_limit * 8 ? " beyond the bytes the simulation reads"
                                                                      : " left after the variant") +
            "\n";
  }
  return text;
}

}  // namespace quellix
