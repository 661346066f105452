/*
 * Adds a "texts" list to each string table in a dumped JSON tree and, before encoding, turns
 * edited texts back into the table's raw fields. add_texts walks the tree through add_all. It
 * derives one text per entry from the table's byte buffer and its per-language offsets, using
 * buffer_of, entries_of, piece_at and text_of. apply_texts walks the tree through walk and calls
 * relay for each table that has "texts". relay checks every text and compares the texts with what
 * the raw fields give. When they differ, it replaces the table object with a newly laid-out one
 * and records that table's path in rebuilt.
 */
#include "variant/string_texts.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "variant/string_table.h"
#include "variant/utf8.h"

namespace quellix {

namespace {

// A table is recognised only as an object with an "entries_count" member; none of its other
// members are checked here.
bool is_table(const json_value& value) {
  return value.kind == json_value::value_kind::object && value.member("entries_count") != nullptr;
}

const json_value* get(const json_value& object, std::string_view name) { return object.member(name); }

// Gives nullopt for a null pointer, a value of another kind, or a number that is not whole.
std::optional<uint64_t> whole(const json_value* value) {
  if (value == nullptr || value->kind != json_value::value_kind::number || !value->whole) return std::nullopt;
  return value->number;
}

// The raw bytes of a table's buffer; nullopt when they are not all bytes.
std::optional<std::vector<uint8_t>> buffer_of(const json_value& table) {
  std::vector<uint8_t> buffer;
  const json_value* items = get(table, "buffer");
  // A table with no "buffer" reads as an empty buffer, but a single item that is not a whole
  // number from 0 to 255 makes the whole buffer unreadable.
  if (items == nullptr) return buffer;
  if (items->kind != json_value::value_kind::array) return std::nullopt;
  for (const auto& item : items->items) {
    auto byte = whole(&item);
    if (!byte || *byte > 0xff) return std::nullopt;
    buffer.push_back(static_cast<uint8_t>(*byte));
  }
  return buffer;
}

// Per entry, per language: the offset when that language is present.
using language_offsets = std::vector<std::optional<uint64_t>>;

// A missing "entries" gives an empty list. A language with a nonzero "present" must carry a whole
// "offset", and one with present 0 gets nullopt. Any other shape makes the whole table unreadable.
std::optional<std::vector<language_offsets>> entries_of(const json_value& table) {
  std::vector<language_offsets> entries;
  const json_value* items = get(table, "entries");
  if (items == nullptr) return entries;
  if (items->kind != json_value::value_kind::array) return std::nullopt;
  for (const auto& entry : items->items) {
    if (entry.kind != json_value::value_kind::array) return std::nullopt;
    language_offsets languages;
    for (const auto& language : entry.items) {
      if (language.kind != json_value::value_kind::object) return std::nullopt;
      auto present = whole(get(language, "present"));
      if (!present) return std::nullopt;
      std::optional<uint64_t> offset;
      if (*present != 0) {
        offset = whole(get(language, "offset"));
        if (!offset) return std::nullopt;
      }
      languages.push_back(offset);
    }
    entries.push_back(std::move(languages));
  }
  return entries;
}

// The bytes from offset to the next 0 or the end: what one language of an entry holds.
std::vector<uint8_t> piece_at(const std::vector<uint8_t>& buffer, std::optional<uint64_t> offset) {
  // For a buffer 'h','i',0,'x': offset 0 gives "hi", and offset 3 gives "x" because the piece
  // stops at the end when no 0 follows. An offset at or past the end gives an empty piece.
  if (!offset || *offset >= buffer.size()) return {};
  size_t end = *offset;
  while (end < buffer.size() && buffer[end] != 0) ++end;
  return {buffer.begin() + static_cast<std::ptrdiff_t>(*offset), buffer.begin() + static_cast<std::ptrdiff_t>(end)};
}

// As the decoder keeps it: the first present language's text.
std::string text_of(const language_offsets& languages, const std::vector<uint8_t>& buffer) {
  // Only the first language with an offset is read, even when its piece is empty. An entry with no
  // present language gives an empty text.
  for (const auto& offset : languages) {
    if (!offset) continue;
    const auto piece = piece_at(buffer, offset);
    return decode_utf8_lossy(piece.data(), piece.size());
  }
  return {};
}

void add_texts_to(json_value& table) {
  const auto buffer = buffer_of(table);
  const auto entries = entries_of(table);
  json_value texts;
  texts.kind = json_value::value_kind::array;
  // When the buffer or the entries cannot be read, "texts" is still added, as an empty list.
  if (buffer && entries) {
    for (const auto& languages : *entries) {
      json_value text;
      text.kind = json_value::value_kind::string;
      text.text = text_of(languages, *buffer);
      texts.items.push_back(std::move(text));
    }
  }
  table.members.push_back({"texts", std::move(texts)});
}

decode_status relay(json_value& table, const std::string& path, std::vector<std::string>* rebuilt) {
  // walk calls this only for tables that have "texts", so the pointer is not null.
  json_value* texts = table.member("texts");
  texts->used = true;
  if (texts->kind != json_value::value_kind::array) return decode_error::invalid(path + ".texts is not a list");
  std::vector<std::string> wanted;
  for (size_t i = 0; i < texts->items.size(); ++i) {
    json_value& text = texts->items[i];
    text.used = true;
    if (text.kind != json_value::value_kind::string) {
      return decode_error::invalid(path + ".texts[" + std::to_string(i) + "] is not a string");
    }
    // The table holds UTF-8 up to a zero: a text must be that and no more.
    std::vector<uint32_t> points;
    // code_points lets unpaired surrogates through, so the loop below refuses them on its own,
    // along with U+0000.
    if (!code_points(text.text, points)) {
      return decode_error::invalid(path + ".texts[" + std::to_string(i) + "]: not valid UTF-8");
    }
    for (uint32_t point : points) {
      if (point == 0) {
        return decode_error::invalid(path + ".texts[" + std::to_string(i) + "]: holds U+0000, which ends a text");
      }
      if (point >= 0xD800 && point < 0xE000) {
        return decode_error::invalid(path + ".texts[" + std::to_string(i) +
                                     "]: holds an unpaired surrogate, which a UTF-8 string table cannot");
      }
    }
    wanted.push_back(text.text);
  }

  const auto old_buffer = buffer_of(table).value_or(std::vector<uint8_t>{});
  const auto old_entries = entries_of(table).value_or(std::vector<language_offsets>{});
  // Unreadable raw fields are compared as empty, but raw_readable still forces a rebuild even when
  // the texts then match.
  const bool raw_readable = buffer_of(table) && entries_of(table);
  bool same = raw_readable && old_entries.size() == wanted.size();
  for (size_t i = 0; same && i < wanted.size(); ++i) same = text_of(old_entries[i], old_buffer) == wanted[i];
  // Texts equal to what the raw fields give leave the table untouched, so its bytes come out
  // exactly as dumped.
  if (same) return {};

  // Anew: unchanged entries keep their languages' bytes, changed and new ones hold their text in
  // every language they had (language 0 when none); equal pieces share one place in the buffer.
  std::vector<std::vector<std::optional<std::vector<uint8_t>>>> pieces;
  for (size_t i = 0; i < wanted.size(); ++i) {
    std::vector<std::optional<std::vector<uint8_t>>> languages(language_count);
    // An unchanged entry copies each language's own bytes, which may differ from the first
    // language's text. A changed entry gets the new text in every language it had. Only the first
    // language_count languages of an old entry are looked at.
    const bool kept = i < old_entries.size() && text_of(old_entries[i], old_buffer) == wanted[i];
    bool any = false;
    for (size_t l = 0; i < old_entries.size() && l < old_entries[i].size() && l < languages.size(); ++l) {
      if (!old_entries[i][l]) continue;
      any = true;
      languages[l] = kept ? piece_at(old_buffer, old_entries[i][l])
                          : std::vector<uint8_t>(wanted[i].begin(), wanted[i].end());
    }
    // Entries with no present language, including entries past the old count, hold their text in
    // language 0 only. An empty text is still marked present.
    if (!any) languages[0] = std::vector<uint8_t>(wanted[i].begin(), wanted[i].end());
    pieces.push_back(std::move(languages));
  }

  std::vector<uint8_t> buffer;
  // placed maps each distinct piece to the offset of its first copy, and each distinct piece is
  // written once followed by a 0. For example, pieces "ab", "c", "ab" give the buffer a,b,0,c,0
  // with offsets 0, 3, 0.
  std::map<std::vector<uint8_t>, uint64_t> placed;
  json_value entries;
  entries.kind = json_value::value_kind::array;
  for (const auto& languages : pieces) {
    json_value entry;
    entry.kind = json_value::value_kind::array;
    for (const auto& piece : languages) {
      json_value language;
      language.kind = json_value::value_kind::object;
      // Every entry lists all language_count languages; absent ones get present 0 and no offset.
      language.members.push_back({"present", json_number(piece ? 1 : 0)});
      if (piece) {
        auto [where, fresh] = placed.emplace(*piece, buffer.size());
        if (fresh) {
          buffer.insert(buffer.end(), piece->begin(), piece->end());
          buffer.push_back(0);
        }
        language.members.push_back({"offset", json_number(where->second)});
      }
      entry.items.push_back(std::move(language));
    }
    entries.items.push_back(std::move(entry));
  }

  const json_value* compressed = table.member("compressed");
  // The old "compressed" value is carried over, or 0 when the table had none.
  json_value keep_compressed = compressed ? *compressed : json_number(0);
  json_value fresh;
  fresh.kind = json_value::value_kind::object;
  // The new object inherits the old one's used mark, since it replaces it in place.
  fresh.used = table.used;
  fresh.members.push_back({"entries_count", json_number(wanted.size())});
  fresh.members.push_back({"entries", std::move(entries)});
  // With no texts, "size", "compressed" and "buffer" are left out. Otherwise "size" is the
  // laid-out byte count, which the encoder may find too wide for its field.
  if (!wanted.empty()) {
    json_value bytes;
    bytes.kind = json_value::value_kind::array;
    for (uint8_t byte : buffer) bytes.items.push_back(json_number(byte));
    fresh.members.push_back({"size", json_number(buffer.size())});
    fresh.members.push_back({"compressed", std::move(keep_compressed)});
    fresh.members.push_back({"buffer", std::move(bytes)});
  }
  fresh.members.push_back({"texts", std::move(*texts)});
  table = std::move(fresh);
  // The encoder's blame turns a size error at this path into one about the texts.
  if (rebuilt) rebuilt->push_back(path);
  return {};
}

decode_status walk(json_value& value, scope_path& path, std::vector<std::string>* rebuilt) {
  // Once a table is relayed, nothing inside it is walked. A table without "texts" passes to the
  // encoder as it stands.
  if (value.kind == json_value::value_kind::object && is_table(value) && value.member("texts") != nullptr) {
    return relay(value, path.of({}), rebuilt);
  }
  for (size_t i = 0; i < value.items.size(); ++i) {
    path.enter(i);
    decode_status done = walk(value.items[i], path, rebuilt);
    path.leave();
    // The path is left before the status is tested so it stays balanced. The first table that
    // fails stops the whole walk.
    QUELLIX_TRY(std::move(done));
  }
  for (auto& member : value.members) {
    path.enter(member.key);
    decode_status done = walk(member.value, path, rebuilt);
    path.leave();
    QUELLIX_TRY(std::move(done));
  }
  return {};
}

void add_all(json_value& value) {
  // add_all does not descend into a table once one is found.
  if (is_table(value)) {
    add_texts_to(value);
    return;
  }
  for (auto& item : value.items) add_all(item);
  for (auto& member : value.members) add_all(member.value);
}

}  // namespace

void add_texts(json_value& tree) { add_all(tree); }

decode_status apply_texts(json_value& document, std::vector<std::string>* rebuilt) {
  scope_path path;
  return walk(document, path, rebuilt);
}

}  // namespace quellix
