#include "variant/string_table.h"

#include <optional>

#include "variant/messages.h"
#include "variant/utf8.h"

namespace megalo {

Result<StringTable> read_string_table(BitReader& reader, uint32_t count_width, uint32_t offset_width,
                                      uint32_t size_width) {
  auto count = reader.read_bits(count_width);
  if (!count) return std::move(count.error());

  std::vector<std::optional<uint64_t>> offsets(*count);
  for (auto& offset : offsets) {
    for (int language = 0; language < kLanguageCount; ++language) {
      auto present = reader.read_bool();
      if (!present) return std::move(present.error());
      if (!*present) continue;
      auto value = reader.read_bits(offset_width);
      if (!value) return std::move(value.error());
      if (!offset) offset = *value;  // later languages are read and ignored
    }
  }
  if (*count == 0) return StringTable{};

  auto size = reader.read_bits(size_width);
  if (!size) return std::move(size.error());
  if (*size > kStringBufferLimit) {
    return DecodeError::invalid("string table " + hex(*size) + " bytes; the simulation's buffer holds " +
                                hex(kStringBufferLimit));
  }
  auto compressed = reader.read_bool();
  if (!compressed) return std::move(compressed.error());
  if (*compressed) return DecodeError::invalid("a compressed string table");

  std::vector<uint8_t> buffer(*size);
  for (auto& byte : buffer) {
    auto value = reader.read_bits(8);
    if (!value) return std::move(value.error());
    byte = static_cast<uint8_t>(*value);
  }

  StringTable table;
  table.strings.reserve(offsets.size());
  for (const auto& offset : offsets) {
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

}  // namespace megalo
