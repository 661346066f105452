/*
 * Decodes a whole variant buffer with one bit reader: first the header and settings, then the
 * script section. On failure the error is stamped with the bit position the reader had reached.
 */
#include "variant/header.h"
#include "variant/script_section.h"
#include "variant/variant.h"

namespace quellix {

namespace {

decode_error stopped_here(decode_error error, const bit_reader& reader) {
  error.stopped_at = reader.position();
  return error;
}

}  // namespace

decode_result<game_variant> decode_variant(const uint8_t* data, uint64_t length) {
  bit_reader reader(data, length);
  game_variant variant;
  if (auto header = read_header_and_settings(reader, variant); !header) return stopped_here(std::move(header.error()), reader);
  // Runs only after the header and settings decoded.
  if (auto script = read_script_section(reader, variant); !script) return stopped_here(std::move(script.error()), reader);
  return variant;
}

}  // namespace quellix
