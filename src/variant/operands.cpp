/*
 * Builds the text of a tag or value refusal, kept out of line.
 */
#include "variant/operands.h"

#include <string>

namespace quellix {

std::string refusal_text(std::string_view what, uint64_t value) {
  std::string text(what);
  text += std::to_string(value);
  return text;
}

}  // namespace quellix
