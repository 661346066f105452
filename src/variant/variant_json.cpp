#include "variant/variant_json.h"

#include <string>
#include <utility>
#include <vector>

#include "variant/header.h"
#include "variant/script_section.h"
#include "variant/string_texts.h"

namespace megalo {

namespace {

struct Segment {
  bool is_index = false;
  std::string_view name;
  uint64_t index = 0;
};

std::vector<Segment> split(std::string_view path) {
  std::vector<Segment> segments;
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

JsonValue* child(JsonValue& node, const Segment& segment) {
  if (segment.is_index) {
    node.kind = JsonValue::Kind::Array;
    if (segment.index >= node.items.size()) node.items.resize(segment.index + 1);
    return &node.items[segment.index];
  }
  node.kind = JsonValue::Kind::Object;
  if (!node.members.empty() && node.members.back().key == segment.name) return &node.members.back().value;
  if (JsonValue* existing = node.member(segment.name)) return existing;
  node.members.push_back({std::string(segment.name), JsonValue{}});
  return &node.members.back().value;
}

JsonValue* place(JsonValue& root, std::string_view path) {
  JsonValue* node = &root;
  for (const Segment& segment : split(path)) node = child(*node, segment);
  return node;
}

}  // namespace

JsonValue dump_tree(const FieldMap& map) {
  JsonValue root;
  root.kind = JsonValue::Kind::Object;
  size_t next_list = 0;
  for (size_t i = 0; i <= map.fields.size(); ++i) {
    for (; next_list < map.lists.size() && map.lists[next_list].before == i; ++next_list) {
      place(root, map.lists[next_list].path)->kind = JsonValue::Kind::Array;
    }
    if (i == map.fields.size()) break;
    JsonValue* leaf = place(root, map.fields[i].path);
    leaf->kind = JsonValue::Kind::Number;
    leaf->whole = true;
    leaf->number = map.fields[i].value;
  }
  add_texts(root);
  return root;
}

std::string dump_json(const FieldMap& map) { return write_json(dump_tree(map)); }

namespace {

class BitSink {
 public:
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

std::string whole_number_reason(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Number: return value.text.empty() || value.text[0] != '-' ? "is not a whole number that fits 64 bits"
                                                                                 : "is negative";
    case JsonValue::Kind::Null: return "is null, not a number";
    case JsonValue::Kind::Bool: return "is true or false, not a number";
    case JsonValue::Kind::String: return "is a string, not a number";
    case JsonValue::Kind::Array: return "is a list, not a number";
    case JsonValue::Kind::Object: return "is an object, not a number";
  }
  return "is not a number";
}

// Hands the decoder each field's value from the document and writes it at its width.
class Source : public FieldHook {
 public:
  explicit Source(JsonValue& root) { stack_.push_back(&root); }

  void enter(std::string_view name) override { push(name, JsonValue::Kind::Object); }
  void enter_list(std::string_view name) override { push(name, JsonValue::Kind::Array); }
  void enter(uint64_t index) override {
    JsonValue* parent = stack_.back();
    JsonValue* element = parent && parent->kind == JsonValue::Kind::Array && index < parent->items.size()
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

  Result<uint64_t> supply(std::string_view name, uint64_t position, uint32_t width) override {
    JsonValue* record = stack_.back();
    const std::string path = path_.of(name);
    JsonValue* value = name.empty() ? record
                                    : (record && record->kind == JsonValue::Kind::Object ? record->member(name)
                                                                                        : nullptr);
    if (value == nullptr) return fail(path + ": missing");
    value->used = true;
    if (value->kind != JsonValue::Kind::Number || !value->whole) return fail(path + " " + whole_number_reason(*value));
    const uint64_t number = value->number;
    if (width < 64 && (number >> width) != 0) {
      return fail(path + ": " + std::to_string(number) + " does not fit in " + std::to_string(width) +
                  " bit(s) (at most " + std::to_string((uint64_t{1} << width) - 1) + ")");
    }
    if (const std::string_view list = counted_list(name); !list.empty() && record) {
      const JsonValue* items = record->member(list);
      if (items && items->kind == JsonValue::Kind::Array && items->items.size() != number) {
        return fail(path + ": " + std::to_string(number) + " disagrees with the " +
                    std::to_string(items->items.size()) + " element(s) of " + path_.of(list));
      }
    }
    out_.put(number, width);
    supplied_.push_back({position, path});
    return number;
  }

  void refused(uint64_t position, std::string_view) override {
    for (auto it = supplied_.rbegin(); it != supplied_.rend(); ++it) {
      if (position == kLastField || it->first == position) {
        refused_path_ = it->second;
        return;
      }
    }
  }
  const std::string& refused_path() const { return refused_path_; }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  BitSink& out() { return out_; }

 private:
  void push(std::string_view name, JsonValue::Kind kind) {
    JsonValue* parent = stack_.back();
    JsonValue* value = parent && parent->kind == JsonValue::Kind::Object ? parent->member(name) : nullptr;
    if (value && value->kind != kind) value = nullptr;  // reported as missing at its first field
    if (value) value->used = true;
    stack_.push_back(value);
    path_.enter(name);
  }

  DecodeError fail(std::string message) {
    if (error_.empty()) error_ = message;
    return DecodeError::invalid(std::move(message));
  }

  std::vector<JsonValue*> stack_;
  ScopePath path_;
  BitSink out_;
  std::string error_;
  std::vector<std::pair<uint64_t, std::string>> supplied_;  // where each field went, for refusals
  std::string refused_path_;
};

// The first value of the document no field took: it would be lost.
std::string unused(const JsonValue& value, ScopePath& path) {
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

}  // namespace

Result<EncodedVariant> encode_variant(JsonValue& document) {
  if (document.kind != JsonValue::Kind::Object) return DecodeError::invalid("the document is not a JSON object");
  document.used = true;
  if (JsonValue* schema = document.member("$schema")) schema->used = true;  // for editors only
  MEGALO_TRY(apply_texts(document));

  Source source(document);
  HookedBitReader walker(source);
  Variant variant;
  Status walked = read_header_and_settings(walker, variant);
  if (walked) walked = read_script_section(walker, variant);
  if (!walked) {
    if (source.failed()) return DecodeError::invalid(source.error());
    return DecodeError::invalid(source.refused_path() + ": " + describe(walked.error()) +
                                " (the validator refuses this value, and what follows it depends on it)");
  }

  // The fill of the last byte: as given when it still fits, else zero bits.
  const uint32_t fill_width = static_cast<uint32_t>((8 - source.out().bits() % 8) % 8);
  uint64_t fill = 0;
  if (JsonValue* given = document.member("fill")) {
    given->used = true;
    if (given->kind != JsonValue::Kind::Number || !given->whole) {
      return DecodeError::invalid("fill " + whole_number_reason(*given));
    }
    if (fill_width < 64 && (given->number >> fill_width) == 0) fill = given->number;
  }
  source.out().put(fill, fill_width);

  ScopePath path;
  if (const std::string lost = unused(document, path); !lost.empty()) {
    return DecodeError::invalid(lost + ": not a field of this variant");
  }

  EncodedVariant encoded;
  encoded.bytes = std::move(source.out().bytes());
  static const uint8_t kNothing = 0;
  auto valid = read_valid_variant(encoded.bytes.empty() ? &kNothing : encoded.bytes.data(), encoded.bytes.size());
  if (!valid) encoded.refusal = std::move(valid.error());
  return encoded;
}

Result<EncodedVariant> encode_variant_json(std::string_view text) {
  auto document = parse_json(text);
  if (!document) return std::move(document.error());
  return encode_variant(*document);
}

}  // namespace megalo
