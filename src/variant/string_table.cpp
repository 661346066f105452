/*
 * Reads a string table: for each entry, an optional offset per language, then one byte buffer.
 * Each entry's first present offset becomes a string read up to a NUL byte. The size, the
 * compression flag and the buffer are read only when the table has at least one entry.
 */
#include "variant/string_table.h"

#include <optional>
#include <string>

#include "variant/decoder_instance.h"
#include "variant/messages.h"
#include "variant/utf8.h"

namespace quellix {

template <class Reader>
decode_result<string_table> read_string_table(Reader& reader, uint32_t count_width, uint32_t offset_width,
                                              uint32_t size_width) {
  auto count = reader.read_bits(count_width, "entries_count");
  if (!count) return std::move(count.error());

  // One slot per entry, empty until a language with a present offset is met.
  std::vector<std::optional<uint64_t>> offsets(*count);
  {
    auto entries = reader.list("entries");
    for (uint64_t i = 0; i < *count; ++i) {
      auto entry = reader.element(i);
      auto& offset = offsets[i];
      for (int language = 0; language < language_count; ++language) {
        auto slot = reader.element(static_cast<uint64_t>(language));
        auto present = reader.read_bool("present");
        if (!present) return std::move(present.error());
        if (!*present) continue;
        auto value = reader.read_bits(offset_width, "offset");
        if (!value) return std::move(value.error());
        if (!offset) offset = *value;  // later languages are read and ignored
      }
    }
  }
  if (*count == 0) return string_table{};

  auto size = reader.read_bits(size_width, "size");
  if (!size) return std::move(size.error());
  // The size is checked against string_buffer_limit before the buffer is allocated, and a
  // compressed table is refused as well.
  if (*size > string_buffer_limit) {
    return reader.refuse_field("string table " + hex(*size) + " bytes; the simulation's buffer holds " +
                                   hex(string_buffer_limit),
                               "0.." + std::to_string(string_buffer_limit));
  }
  auto compressed = reader.read_bool("compressed");
  if (!compressed) return std::move(compressed.error());
  if (*compressed) return reader.refuse_field("a compressed string table", "0");

  std::vector<uint8_t> buffer(*size);
  // A hooked reader gives each byte its own element scope inside a buffer list. The bytes read are
  // the same either way.
  if constexpr (Reader::hooked()) {
    auto bytes = reader.list("buffer");
    for (uint64_t i = 0; i < buffer.size(); ++i) {
      auto element = reader.element(i);
      auto value = reader.read_bits(8);
      if (!value) return std::move(value.error());
      buffer[i] = static_cast<uint8_t>(*value);
    }
  } else {
    // Most of a large variant is this buffer: its loop stays free of the hooks' scopes.
    for (auto& byte : buffer) {
      auto value = reader.read_bits(8);
      if (!value) return std::move(value.error());
      byte = static_cast<uint8_t>(*value);
    }
  }

  string_table table;
  table.strings.reserve(offsets.size());
  for (const auto& offset : offsets) {
    // An entry with no offset, or with an offset past the buffer, becomes an empty string. With
    // the four bytes a, b, 0, c: offset 0 gives "ab", offset 3 gives "c" (ended by the buffer's
    // end), and offset 4 gives an empty string.
    if (!offset || *offset >= buffer.size()) {
      table.strings.emplace_back();
      continue;
    }
    size_t end = *offset;
    while (end < buffer.size() && buffer[end] != 0) ++end;
    table.strings.push_back(decode_utf8_lossy(buffer.data() + *offset, end - *offset));
  }
  return table;
}

// For the reader this object is compiled for (decoder_instance.h).
template decode_result<string_table> read_string_table(instance_reader&, uint32_t, uint32_t, uint32_t);

}  // namespace quellix
