/*
 * Converts a field map's flat path-and-value list into nested JSON, and turns an edited JSON
 * document back into variant bytes. dump_tree places each field by splitting its path, creating
 * objects and arrays on the way, then adds string and header texts. dump_refused_tree adds a
 * refusal object and the unread bits as hex. encode_variant folds the texts back into raw fields
 * first. It then runs the ordinary header and script readers with a document_source hook. That
 * hook answers each field read from the document and writes it into a bit_sink. Finally the
 * produced bytes are validated again.
 */
#include "variant/variant_json.h"

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "variant/header.h"
#include "variant/header_texts.h"
#include "variant/script_section.h"
#include "variant/string_texts.h"

namespace quellix {

namespace {

// name views into the split path, so that path must outlive the segments.
struct path_segment {
  bool is_index = false;
  std::string_view name;
  uint64_t index = 0;
};

// For example, "a.b[3].c" gives name a, name b, index 3, name c. Dots only separate segments.
std::vector<path_segment> split(std::string_view path) {
  std::vector<path_segment> segments;
  size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '.') {
      ++at;
    } else if (path[at] == '[') {
      const size_t close = path.find(']', at);
      segments.push_back({true, {}, std::stoull(std::string(path.substr(at + 1, close - at - 1)))});
      at = close + 1;
    } else {
      size_t end = path.find_first_of(".[", at);
      if (end == std::string_view::npos) end = path.size();
      segments.push_back({false, path.substr(at, end - at), 0});
      at = end;
    }
  }
  return segments;
}

json_value* child(json_value& node, const path_segment& segment) {
  if (segment.is_index) {
    node.kind = json_value::value_kind::array;
    // An index past the end grows the list with default values, so elements can arrive in any
    // order.
    if (segment.index >= node.items.size()) node.items.resize(segment.index + 1);
    return &node.items[segment.index];
  }
  node.kind = json_value::value_kind::object;
  // The last member is tried first, since fields of one record usually arrive one after another.
  if (!node.members.empty() && node.members.back().key == segment.name) return &node.members.back().value;
  if (json_value* existing = node.member(segment.name)) return existing;
  node.members.push_back({std::string(segment.name), json_value{}});
  return &node.members.back().value;
}

json_value* place(json_value& root, std::string_view path) {
  json_value* node = &root;
  for (const path_segment& segment : split(path)) node = child(*node, segment);
  return node;
}

}  // namespace

json_value dump_tree(const field_map& map) {
  json_value root;
  root.kind = json_value::value_kind::object;
  size_t next_list = 0;
  // The loop runs to fields.size() inclusive so that lists recorded after the last field are still
  // placed. Each list is placed before the field it precedes, so empty lists still appear as
  // arrays.
  for (size_t i = 0; i <= map.fields.size(); ++i) {
    for (; next_list < map.lists.size() && map.lists[next_list].before == i; ++next_list) {
      place(root, map.lists[next_list].path)->kind = json_value::value_kind::array;
    }
    if (i == map.fields.size()) break;
    json_value* leaf = place(root, map.fields[i].path);
    leaf->kind = json_value::value_kind::number;
    leaf->whole = true;
    leaf->number = map.fields[i].value;
  }
  // The texts are derived only after every number has been placed.
  add_texts(root);
  header_texts_as_strings(root);
  return root;
}

std::string dump_json(const field_map& map) { return write_json(dump_tree(map)); }

namespace {

// Bits are numbered from the top of each byte: bit 0 is the high bit of byte 0.
bool bit_at(const uint8_t* data, uint64_t bit) { return (data[bit / 8] >> (7 - bit % 8)) & 1; }

}  // namespace

json_value dump_refused_tree(const field_map& map, const uint8_t* data, uint64_t length) {
  json_value root = dump_tree(map);
  if (!map.refusal) return root;
  const mapped_refusal& r = *map.refusal;
  json_value refusal;
  refusal.kind = json_value::value_kind::object;
  refusal.members.push_back({"reason", json_string(describe(r.error))});
  if (!r.path.empty()) refusal.members.push_back({"field", json_string(r.path)});
  refusal.members.push_back({"first_bit", json_number(r.first_bit)});
  refusal.members.push_back({"last_bit", json_number(r.last_bit)});
  if (r.value) refusal.members.push_back({"value", json_number(*r.value)});
  if (!r.allowed.empty()) refusal.members.push_back({"allowed", json_string(r.allowed)});
  if (r.error.kind == decode_error::error_kind::out_of_data) {
    refusal.members.push_back({"wants_bits", json_number(r.error.width)});
    refusal.members.push_back({"data_ends_at_bit", json_number(map.bit_length)});
  }
  root.members.push_back({"refusal", std::move(refusal)});

  // The bits no field took, unless the data ran out: then they are a field's first bits alone.
  const uint64_t end = map.fields.empty() ? 0 : map.fields.back().position + map.fields.back().width;
  const uint64_t bits = length * 8;
  if (r.error.kind != decode_error::error_kind::out_of_data && end < bits && data != nullptr) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Each hex digit takes 4 bits, and the last digit is padded with zero bits. For example, rest
    // bits 101101 give "b4".
    for (uint64_t at = end; at < bits; at += 4) {
      unsigned nibble = 0;
      for (uint64_t i = 0; i < 4; ++i) nibble = (nibble << 1) | (at + i < bits && bit_at(data, at + i) ? 1u : 0u);
      hex += digits[nibble];
    }
    json_value rest;
    rest.kind = json_value::value_kind::object;
    rest.members.push_back({"bits", json_number(bits - end)});
    rest.members.push_back({"hex", json_string(std::move(hex))});
    root.members.push_back({"rest", std::move(rest)});
  }
  return root;
}

std::string dump_refused_json(const field_map& map, const uint8_t* data, uint64_t length) {
  return write_json(dump_refused_tree(map, data, length));
}

// Rewrites "0x" followed by lowercase hex digits, and not preceded by a letter or digit, in
// decimal. For example, "at 0x1f" becomes "at 31". At most 16 digits are read per number.
std::string in_decimal(std::string_view message) {
  std::string out;
  size_t at = 0;
  auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  while (at < message.size()) {
    const bool starts = message.substr(at, 2) == "0x" && at + 2 < message.size() && is_hex(message[at + 2]) &&
                        (at == 0 || !std::isalnum(static_cast<unsigned char>(message[at - 1])));
    if (!starts) {
      out += message[at++];
      continue;
    }
    size_t end = at + 2;
    uint64_t value = 0;
    while (end < message.size() && is_hex(message[end]) && end - at < 18) {
      const char c = message[end++];
      value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    out += std::to_string(value);
    at = end;
  }
  return out;
}

namespace {

class bit_sink {
 public:
  // Writes the low width bits of value, most significant first, and starts a zeroed byte at each
  // byte boundary. For example, put(5, 3) on an empty sink gives the byte 0xa0 and 3 bits.
  void put(uint64_t value, uint32_t width) {
    for (uint32_t i = width; i-- > 0;) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  uint64_t bits() const { return bits_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
};

// The list a count field counts, beside it in the same record.
std::string_view counted_list(std::string_view name) {
  constexpr std::string_view suffix = "_count";
  if (name == "size") return "buffer";
  if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
    return name.substr(0, name.size() - suffix.size());
  }
  return {};
}

std::string whole_number_reason(const json_value& value) {
  switch (value.kind) {
    case json_value::value_kind::number:
      // A number that failed as whole is called negative only when its source text starts with
      // '-'.
      return value.text.empty() || value.text[0] != '-' ? "is not a whole number that fits 64 bits" : "is negative";
    case json_value::value_kind::null: return "is null, not a number";
    case json_value::value_kind::boolean: return "is true or false, not a number";
    case json_value::value_kind::string: return "is a string, not a number";
    case json_value::value_kind::array: return "is a list, not a number";
    case json_value::value_kind::object: return "is an object, not a number";
  }
  return "is not a number";
}

// The bits of a refused variant's dump that no field took ("rest").
struct rest_bits {
  std::vector<bool> bits;
};

// A document without "rest" gives an empty optional, not an error. Hex digits beyond rest.bits are
// ignored, and either case is accepted. For example, bits 6 with hex "b4" give 1,0,1,1,0,1.
decode_result<std::optional<rest_bits>> rest_of(json_value& document) {
  json_value* rest = document.member("rest");
  if (rest == nullptr) return std::optional<rest_bits>{};
  rest->used = true;
  json_value* count = rest->kind == json_value::value_kind::object ? rest->member("bits") : nullptr;
  json_value* hex = rest->kind == json_value::value_kind::object ? rest->member("hex") : nullptr;
  if (count == nullptr || hex == nullptr || count->kind != json_value::value_kind::number || !count->whole ||
      hex->kind != json_value::value_kind::string) {
    return decode_error::invalid("rest: wants \"bits\", a number, and \"hex\", a string");
  }
  count->used = hex->used = true;
  if (count->number > hex->text.size() * 4) {
    return decode_error::invalid("rest.hex: " + std::to_string(hex->text.size() * 4) + " bit(s), fewer than the " +
                                 std::to_string(count->number) + " of rest.bits");
  }
  rest_bits out;
  for (size_t i = 0; i < hex->text.size() && out.bits.size() < count->number; ++i) {
    const char c = hex->text[i];
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    if (nibble < 0) return decode_error::invalid("rest.hex: " + std::string(1, c) + " is not a hexadecimal digit");
    for (int b = 3; b >= 0 && out.bits.size() < count->number; --b) out.bits.push_back(((nibble >> b) & 1) != 0);
  }
  return std::optional<rest_bits>{std::move(out)};
}

// Hands the decoder each field's value from the document and writes it at its width.
class document_source : public field_hook {
 public:
  // stack_ mirrors the decoder's nesting. A null entry stands for a missing or mistyped record, so
  // its fields are reported missing.
  document_source(json_value& root, const std::vector<std::string>& rebuilt, const rest_bits* rest)
      : rebuilt_(rebuilt), rest_(rest) {
    stack_.push_back(&root);
  }

  void enter(std::string_view name) override { push(name, json_value::value_kind::object); }
  void enter_list(std::string_view name) override { push(name, json_value::value_kind::array); }
  // An index outside the list pushes null, and the element's fields then report as missing.
  void enter(uint64_t index) override {
    json_value* parent = stack_.back();
    json_value* element = parent && parent->kind == json_value::value_kind::array && index < parent->items.size()
                             ? &parent->items[index]
                             : nullptr;
    if (element) element->used = true;
    stack_.push_back(element);
    path_.enter(index);
  }
  void leave() override {
    stack_.pop_back();
    path_.leave();
  }
  void field(std::string_view, uint64_t, uint32_t, uint64_t) override {}

  // An empty name means the current element is itself the value. A missing field is taken from the
  // rest's bits, in order, when a rest exists.
  decode_result<uint64_t> supply(std::string_view name, uint64_t position, uint32_t width) override {
    json_value* record = stack_.back();
    const std::string path = path_.of(name);
    json_value* value = name.empty() ? record
                                    : (record && record->kind == json_value::value_kind::object ? record->member(name)
                                                                                        : nullptr);
    if (value == nullptr) {
      if (rest_ == nullptr) return fail(path + ": missing");
      if (rest_->bits.size() - rest_taken_ < width) {
        return fail(path + ": missing, and the rest holds " + std::to_string(rest_->bits.size() - rest_taken_) +
                    " bit(s) where it wants " + std::to_string(width));
      }
      uint64_t number = 0;
      for (uint32_t i = 0; i < width; ++i) number = (number << 1) | (rest_->bits[rest_taken_++] ? 1 : 0);
      out_.put(number, width);
      supplied_.push_back({position, path});
      return number;
    }
    value->used = true;
    if (value->kind != json_value::value_kind::number || !value->whole) {
      return fail(path + " " + whole_number_reason(*value));
    }
    const uint64_t number = value->number;
    // When the path is the size of a rebuilt table, the message names its texts instead.
    if (width < 64 && (number >> width) != 0 && blame(path) != path) {
      return fail(blame(path) + ": the texts take " + std::to_string(number) + " bytes laid out; the table's size " +
                  "field holds at most " + std::to_string((uint64_t{1} << width) - 1));
    }
    if (width < 64 && (number >> width) != 0) {
      return fail(path + ": " + std::to_string(number) + " does not fit in " + std::to_string(width) +
                  " bit(s) (at most " + std::to_string((uint64_t{1} << width) - 1) + ")");
    }
    // A count must match the length of its list, except that with a rest the list may be shorter.
    if (const std::string_view list = counted_list(name); !list.empty() && record) {
      const json_value* items = record->member(list);
      // A document with a rest may end inside a list: the rest holds the elements after it.
      const bool continued = rest_ != nullptr && items && items->items.size() < number;
      if (items && items->kind == json_value::value_kind::array && items->items.size() != number && !continued) {
        return fail(path + ": " + std::to_string(number) + " disagrees with the " +
                    std::to_string(items->items.size()) + " element(s) of " + path_.of(list));
      }
    }
    out_.put(number, width);
    supplied_.push_back({position, path});
    return number;
  }

  // last_field takes the latest supplied field. Otherwise the latest field supplied at that
  // position is taken.
  void refused(uint64_t position, std::string_view) override {
    for (auto it = supplied_.rbegin(); it != supplied_.rend(); ++it) {
      if (position == last_field || it->first == position) {
        refused_path_ = it->second;
        return;
      }
    }
  }
  const std::string& refused_path() const { return refused_path_; }

  // The field a message is about: a table laid out anew from its texts answers for its size.
  std::string blame(const std::string& path) const {
    constexpr std::string_view suffix = ".size";
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      const std::string table = path.substr(0, path.size() - suffix.size());
      for (const auto& rebuilt : rebuilt_) {
        if (rebuilt == table) return table + ".texts";
      }
    }
    return path;
  }
  // The rest's bits no field took.
  uint64_t rest_taken() const { return rest_taken_; }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  bit_sink& out() { return out_; }

 private:
  void push(std::string_view name, json_value::value_kind kind) {
    json_value* parent = stack_.back();
    json_value* value = parent && parent->kind == json_value::value_kind::object ? parent->member(name) : nullptr;
    if (value && value->kind != kind) value = nullptr;  // reported as missing at its first field
    if (value) value->used = true;
    stack_.push_back(value);
    path_.enter(name);
  }

  // Only the first message is kept, though every failure is still returned to the decoder.
  decode_error fail(std::string message) {
    if (error_.empty()) error_ = message;
    return decode_error::invalid(std::move(message));
  }

  const std::vector<std::string>& rebuilt_;
  const rest_bits* rest_;
  uint64_t rest_taken_ = 0;
  std::vector<json_value*> stack_;
  scope_path path_;
  bit_sink out_;
  std::string error_;
  std::vector<std::pair<uint64_t, std::string>> supplied_;  // where each field went, for refusals
  std::string refused_path_;
};

// The first value of the document no field took: it would be lost.
std::string unused(const json_value& value, scope_path& path) {
  if (!value.used) return path.of({});
  for (size_t i = 0; i < value.items.size(); ++i) {
    path.enter(i);
    std::string found = unused(value.items[i], path);
    path.leave();
    if (!found.empty()) return found;
  }
  for (const auto& [key, member] : value.members) {
    path.enter(key);
    std::string found = unused(member, path);
    path.leave();
    if (!found.empty()) return found;
  }
  return {};
}

void mark_used(json_value& value) {
  value.used = true;
  for (auto& item : value.items) mark_used(item);
  for (auto& member : value.members) mark_used(member.value);
}

// build's words for a refusal of the finished bytes: where in the document, numbers in decimal.
std::string refusal_text(const field_map& map, const document_source& source, const decode_error& error) {
  std::string reason = in_decimal(describe(error));
  if (!map.refusal) return reason;
  const mapped_refusal& r = *map.refusal;
  if (!r.path.empty()) {
    std::string text = source.blame(r.path) + ": " + reason;
    if (r.value && !r.allowed.empty()) text += " (value " + std::to_string(*r.value) + ", allowed " + r.allowed + ")";
    return text;
  }
  if (r.first_bit <= r.last_bit && r.last_bit != 0) {
    return "rest: " + reason + " (bits " + std::to_string(r.first_bit) + ".." + std::to_string(r.last_bit) + ")";
  }
  return reason;
}

}  // namespace

decode_result<encoded_variant> encode_variant(json_value& document) {
  if (document.kind != json_value::value_kind::object) {
    return decode_error::invalid("the document is not a JSON object");
  }
  document.used = true;
  if (json_value* schema = document.member("$schema")) schema->used = true;  // for editors only
  if (json_value* refusal = document.member("refusal")) mark_used(*refusal);  // what dump --force found
  std::vector<std::string> rebuilt;
  // Texts become raw fields before any field is read, and the rebuilt paths go to the source for
  // blame.
  QUELLIX_TRY(apply_texts(document, &rebuilt));
  QUELLIX_TRY(header_texts_as_codes(document));
  auto rest = rest_of(document);
  if (!rest) return std::move(rest.error());

  document_source source(document, rebuilt, rest->has_value() ? &**rest : nullptr);
  hooked_bit_reader walker(source);
  game_variant variant;
  decode_status walked = read_header_and_settings(walker, variant);
  if (walked) walked = read_script_section(walker, variant);
  if (!walked) {
    // The hook's own message comes first, since the decoder's error then only echoes it.
    if (source.failed()) return decode_error::invalid(source.error());
    std::string reason = source.blame(source.refused_path()) + ": " + in_decimal(describe(walked.error()));
    // Without a rest, a value refused mid-walk is an error, because the layout of later fields
    // depends on it.
    if (!rest->has_value()) {
      return decode_error::invalid(reason + " (the validator refuses this value, and what follows it depends on it)");
    }
    // The rest says what follows: the variant as it was, refused (build --force writes it).
    encoded_variant refused;
    const std::vector<bool>& bits = (*rest)->bits;
    // The rest's untaken bits follow, then zero bits up to a byte boundary.
    for (uint64_t i = source.rest_taken(); i < bits.size(); ++i) source.out().put(bits[i] ? 1 : 0, 1);
    source.out().put(0, static_cast<uint32_t>((8 - source.out().bits() % 8) % 8));
    refused.bytes = std::move(source.out().bytes());
    refused.refusal = std::move(walked.error());
    refused.refusal_text = std::move(reason);
    return refused;
  }

  if (rest->has_value()) {
    // What no field took goes after the variant as it was; the last byte is filled with zeros.
    const std::vector<bool>& bits = (*rest)->bits;
    for (uint64_t i = source.rest_taken(); i < bits.size(); ++i) source.out().put(bits[i] ? 1 : 0, 1);
    source.out().put(0, static_cast<uint32_t>((8 - source.out().bits() % 8) % 8));
    if (json_value* fill = document.member("fill")) fill->used = true;
  } else {
    // The fill of the last byte: as given when it still fits, else zero bits.
    const uint32_t fill_width = static_cast<uint32_t>((8 - source.out().bits() % 8) % 8);
    uint64_t fill = 0;
    if (json_value* given = document.member("fill")) {
      given->used = true;
      if (given->kind != json_value::value_kind::number || !given->whole) {
        return decode_error::invalid("fill " + whole_number_reason(*given));
      }
      // A given fill is kept only when it fits fill_width, and otherwise becomes zero bits. With a
      // width of 0 only 0 fits.
      if (fill_width < 64 && (given->number >> fill_width) == 0) fill = given->number;
    }
    source.out().put(fill, fill_width);
  }

  scope_path path;
  // Every document value must have been taken by some field by now.
  if (const std::string lost = unused(document, path); !lost.empty()) {
    return decode_error::invalid(lost + ": not a field of this variant");
  }

  encoded_variant encoded;
  encoded.bytes = std::move(source.out().bytes());
  // This gives read_valid_variant a non-null pointer even when no byte was written.
  static const uint8_t no_bytes = 0;
  const uint8_t* data = encoded.bytes.empty() ? &no_bytes : encoded.bytes.data();
  // A refusal by the full validator is recorded beside the bytes; the bytes are still returned.
  auto valid = read_valid_variant(data, encoded.bytes.size());
  if (!valid) {
    encoded.refusal = std::move(valid.error());
    encoded.refusal_text = refusal_text(map_fields(data, encoded.bytes.size()), source, *encoded.refusal);
  }
  return encoded;
}

decode_result<encoded_variant> encode_variant_json(std::string_view text) {
  auto document = parse_json(text);
  if (!document) return std::move(document.error());
  return encode_variant(*document);
}

}  // namespace quellix
