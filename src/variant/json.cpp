/*
 * Writes a decoded Variant as indented JSON text. variant_to_json opens one object and fills it in
 * a fixed order: encoding version, counts, strings, script traits, script, variables, object
 * filters and settings, with each section helper writing its own key and then its value. Each
 * operand type has a put overload that writes a complete value. The body overloads write only
 * loose fields into an object the caller has already opened, which lets a condition's or action's
 * header fields and its operand fields share one object. std::visit picks the overload for
 * whichever alternative a variant member holds, so every alternative needs a matching put or body.
 */
#include "variant/json.h"

#include <variant>

#include "variant/json_writer.h"
#include "variant/messages.h"

namespace megalo {

namespace {

// Operands: the tag and the values that tag carries.

void put(JsonWriter& j, const NumberOperand& o) {
  // The keys after the tag depend on the tag alone: 0, 4, 6 and 8 write "value"; 7 writes the same
  // value as "index"; 1 and 2 write "value" and "extra"; any other tag writes only the tag.
  j.begin_object();
  j.field("tag", o.tag);
  switch (o.tag) {
    case 0:
    case 4:
    case 6:
    case 8: j.field("value", o.value); break;
    case 7: j.field("index", o.value); break;
    case 1:
    case 2:
      j.field("value", o.value);
      j.field("extra", o.extra);
      break;
    default: break;
  }
  j.end_object();
}

void put(JsonWriter& j, const ObjectOperand& o) {
  j.begin_object();
  j.field("tag", o.tag);
  j.field("value", o.value);
  // "extra" appears only for tags 1 and 2, matching the number operand.
  if (o.tag == 1 || o.tag == 2) j.field("extra", o.extra);
  j.end_object();
}

void put(JsonWriter& j, const PlayerOperand& o) {
  j.begin_object();
  j.field("tag", o.tag);
  j.field("value", o.value);
  j.end_object();
}

void put(JsonWriter& j, const TeamOperand& o) {
  j.begin_object();
  j.field("tag", o.tag);
  // Tag 0 writes its value under "index", and every other tag writes it under "value".
  j.field(o.tag == 0 ? "index" : "value", o.value);
  j.end_object();
}

void put(JsonWriter& j, const TimerOperand& o) {
  j.begin_object();
  j.field("tag", o.tag);
  j.end_object();
}

void put(JsonWriter& j, const PlayerSet& o) {
  j.begin_object();
  j.field("tag", o.tag);
  j.end_object();
}

// Matches an empty alternative inside a nested operand variant, which comes out as null.
void put(JsonWriter& j, std::monostate) { j.null(); }

void put(JsonWriter& j, const VariableOperand& o) {
  j.begin_object();
  j.field("tag", o.tag);
  j.key("operand");
  // The nested operand is written by whichever put overload matches the type it holds, so its
  // object sits under "operand".
  std::visit([&](const auto& nested) { put(j, nested); }, o.operand);
  j.end_object();
}

void put(JsonWriter& j, const TeamOrPlayerOperand& o) {
  j.begin_object();
  j.field("tag", o.tag);
  j.key("operand");
  std::visit([&](const auto& nested) { put(j, nested); }, o.operand);
  j.end_object();
}

// Written as a bare number or null, never as an object, so a present value and an absent one
// differ only in JSON type.
void put(JsonWriter& j, const OptionalValue& o) {
  if (o.present) {
    j.number(o.value);
  } else {
    j.null();
  }
}

// Pairs a key with any value that put accepts, which is how the body functions name their
// operands.
template <class T>
void put_field(JsonWriter& j, const char* name, const T& value) {
  j.key(name);
  put(j, value);
}

// Condition and action bodies: their fields, named.

void body(JsonWriter& j, const CompareCondition& c) {
  // Body functions write no braces; they add fields to the object that put_script opened, after
  // the header fields.
  put_field(j, "left", c.left);
  put_field(j, "right", c.right);
  j.field("comparison", c.comparison);
}
void body(JsonWriter& j, const ObjectPairCondition& c) {
  put_field(j, "first", c.first);
  put_field(j, "second", c.second);
}
void body(JsonWriter& j, const PlayerCondition& c) {
  put_field(j, "player", c.player);
  j.field("value", c.value);
}
void body(JsonWriter& j, const TimerCondition& c) { put_field(j, "timer", c.timer); }

void body(JsonWriter& j, const ScoreAction& a) {
  j.field("target_tag", a.target_tag);
  j.key("target");
  // The target is whichever alternative a.target holds, and target_tag is written separately just
  // before it.
  std::visit([&](const auto& target) { put(j, target); }, a.target);
  j.field("operator", a.op);
  put_field(j, "number", a.number);
}
void body(JsonWriter& j, const CreateObjectAction& a) {
  put_field(j, "value_11", a.value_11);
  put_field(j, "first", a.first);
  put_field(j, "second", a.second);
  put_field(j, "value_4", a.value_4);
  j.field("value_3", a.value_3);
  j.key("values_8");
  j.begin_array();
  // Each byte is widened and written as a number, so the array comes out as numbers rather than as
  // a string.
  for (uint8_t v : a.values_8) j.number(v);
  j.end_array();
  j.field("index", a.index);
}
void body(JsonWriter& j, const ObjectAction& a) { put_field(j, "object", a.object); }
template <int T>
void body(JsonWriter& j, const ObjectPlayerSetAction<T>& a) {
  put_field(j, "object", a.object);
  put_field(j, "players", a.players);
}
void body(JsonWriter& j, const WaypointIconAction& a) {
  put_field(j, "object", a.object);
  j.field("icon", a.icon);
}
void body(JsonWriter& j, const VariableAction& a) {
  put_field(j, "left", a.left);
  put_field(j, "right", a.right);
  j.field("operator", a.op);
}
void body(JsonWriter& j, const ApplyTraitsAction& a) {
  put_field(j, "player", a.player);
  j.field("script_traits_index", a.script_traits_index);
}
void body(JsonWriter& j, const ObjectPlayerAction& a) {
  put_field(j, "object", a.object);
  put_field(j, "player", a.player);
}
void body(JsonWriter& j, const FlagValueAction& a) {
  j.key("flag");
  // flag goes out as JSON true or false, unlike the numeric fields around it.
  j.boolean(a.flag);
  j.field("value", a.value);
}
// An action with no operands adds nothing, so its object holds just "type".
void body(JsonWriter&, const EmptyAction&) {}
void body(JsonWriter& j, const NumberPairAction& a) {
  put_field(j, "first", a.first);
  put_field(j, "second", a.second);
}
void body(JsonWriter& j, const PlayerPairAction& a) {
  put_field(j, "first", a.first);
  put_field(j, "second", a.second);
}
void body(JsonWriter& j, const PlayerObjectAction& a) {
  put_field(j, "player", a.player);
  put_field(j, "object", a.object);
}
void body(JsonWriter& j, const ObjectValueAction& a) {
  put_field(j, "object", a.object);
  j.field("value", a.value);
}
template <int T>
void body(JsonWriter& j, const ObjectNumberAction<T>& a) {
  put_field(j, "object", a.object);
  put_field(j, "number", a.number);
}
template <int T>
void body(JsonWriter& j, const ObjectOperatorAction<T>& a) {
  put_field(j, "object", a.object);
  j.field("operator", a.op);
  put_field(j, "number", a.number);
}
void body(JsonWriter& j, const ObjectPairNumberAction& a) {
  put_field(j, "first", a.first);
  put_field(j, "second", a.second);
  put_field(j, "number", a.number);
}
void body(JsonWriter& j, const TeamOrPlayerPairAction& a) {
  j.field("value", a.value);
  put_field(j, "first", a.first);
  put_field(j, "second", a.second);
  // The "number" key is left out entirely when the optional is empty, rather than written as null.
  if (a.number) put_field(j, "number", *a.number);
}
void body(JsonWriter& j, const RandomObjectAction& a) {
  put_field(j, "first", a.first);
  put_field(j, "second", a.second);
  j.field("label", a.label);
}

void put_traits(JsonWriter& j, const PlayerTraits& traits) {
  j.begin_object();
  // Writes one field per entry of kTraitFields, by index, so trait_values and that table must line
  // up across the first kTraitCount entries.
  for (size_t i = 0; i < kTraitCount; ++i) j.field(kTraitFields[i].name, traits.trait_values[i]);
  j.key("optional_value");
  if (traits.optional_value) {
    j.number(*traits.optional_value);
  } else {
    j.null();
  }
  j.end_object();
}

void put_counts(JsonWriter& j, const Variant& v) {
  j.key("counts");
  j.begin_object();
  // Counts are the sizes of the decoded containers, cast to int64_t because field takes a signed
  // number.
  j.field("script_traits", static_cast<int64_t>(v.script_traits.size()));
  j.field("strings", static_cast<int64_t>(v.strings.strings.size()));
  j.field("conditions", static_cast<int64_t>(v.conditions.size()));
  j.field("actions", static_cast<int64_t>(v.actions.size()));
  j.field("triggers", static_cast<int64_t>(v.triggers.size()));
  j.field("object_filters", static_cast<int64_t>(v.object_filters.size()));
  j.end_object();
}

void put_settings(JsonWriter& j, const Variant& v) {
  j.key("settings");
  j.begin_array();
  // Each value is widened from uint16_t, and settings_traits follows as a separate array right
  // after.
  for (uint16_t value : v.settings) j.number(value);
  j.end_array();
  j.key("settings_traits");
  j.begin_array();
  for (const auto& traits : v.settings_traits) put_traits(j, traits);
  j.end_array();
}

void put_script_traits(JsonWriter& j, const Variant& v) {
  j.key("script_traits");
  j.begin_array();
  for (const auto& entry : v.script_traits) {
    j.begin_object();
    j.field("name_index", entry.name_index);
    j.field("description_index", entry.description_index);
    j.key("traits");
    put_traits(j, entry.traits);
    j.end_object();
  }
  j.end_array();
}

void put_script(JsonWriter& j, const Variant& v) {
  j.key("conditions");
  j.begin_array();
  for (const auto& c : v.conditions) {
    j.begin_object();
    // Header fields come first, so each condition object reads type, then header values, then the
    // operand fields from body.
    j.field("type", c.type);
    j.key("header_flag");
    j.boolean(c.header_flag);
    j.field("header_value_9", c.header_value_9);
    j.field("header_value_10", c.header_value_10);
    std::visit([&](const auto& operands) { body(j, operands); }, c.operands);
    j.end_object();
  }
  j.end_array();

  j.key("actions");
  j.begin_array();
  for (const auto& a : v.actions) {
    j.begin_object();
    j.field("type", a.type);
    std::visit([&](const auto& operands) { body(j, operands); }, a.operands);
    j.end_object();
  }
  j.end_array();

  j.key("triggers");
  j.begin_array();
  for (const auto& t : v.triggers) {
    j.begin_object();
    j.field("type", t.type);
    j.field("header_value_3", t.header_value_3);
    // "label" is written only for kLabelLoopTrigger; for every other type the key is absent.
    if (t.type == kLabelLoopTrigger) j.field("label", t.label);
    j.field("value_9", t.value_9);
    j.field("value_10_first", t.value_10_first);
    j.field("value_10_second", t.value_10_second);
    j.field("value_11", t.value_11);
    j.end_object();
  }
  j.end_array();
}

void put_variables(JsonWriter& j, const Variant& v) {
  j.key("variables");
  j.begin_object();
  j.key("global_number_fields");
  j.begin_array();
  for (uint8_t field : v.global_number_fields) j.number(field);
  j.end_array();
  // The five variable_counts entries are named by position, 0 through 4, so reordering them
  // changes the names they are written under.
  j.field("global_players", v.variable_counts[0]);
  j.field("global_objects", v.variable_counts[1]);
  j.field("player_numbers", v.variable_counts[2]);
  j.field("object_numbers", v.variable_counts[3]);
  j.field("object_objects", v.variable_counts[4]);
  j.end_object();

  j.key("optional_indices");
  j.begin_array();
  for (const auto& index : v.optional_indices) {
    // An empty optional index is written as null, which keeps every index at its position in the
    // array.
    if (index) {
      j.number(*index);
    } else {
      j.null();
    }
  }
  j.end_array();

  j.key("flag_indices");
  j.begin_array();
  for (uint16_t index : v.flag_indices) j.number(index);
  j.end_array();
}

void put_filters(JsonWriter& j, const Variant& v) {
  j.key("object_filters");
  j.begin_array();
  for (const auto& filter : v.object_filters) {
    j.begin_object();
    j.field("string_index", filter.string_index);
    j.field("constraint_index", filter.constraint_index);
    j.end_object();
  }
  j.end_array();
}

}  // namespace

std::string variant_to_json(const Variant& variant) {
  JsonWriter j;
  j.begin_object();
  j.key("encoding_version");
  // hex gives lowercase digits with no padding, so 0 becomes "0x0", and the result is written as a
  // JSON string.
  j.string(hex(variant.encoding_version));
  put_counts(j, variant);
  j.key("strings");
  j.begin_array();
  for (const auto& text : variant.strings.strings) j.string(text);
  j.end_array();
  put_script_traits(j, variant);
  put_script(j, variant);
  put_variables(j, variant);
  put_filters(j, variant);
  put_settings(j, variant);
  j.end_object();
  // A final newline is appended after the writer's text.
  return j.text() + "\n";
}

}  // namespace megalo
