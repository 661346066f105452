// A game executable read from its file and laid out as the loader lays it out in memory, so that
// the module's own resolution runs on it as on the running game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "records/pe_image.h"

namespace quellix {

struct image_file {
  std::unique_ptr<std::uint8_t, void (*)(void*)> bytes{nullptr, nullptr};
  image_view view{};
};

// False with the reason when the file cannot be read or is no 64-bit executable.
bool load_image_file(const char* path, image_file* out, std::string* reason);

// The whole of a small text file (at most `limit` bytes).
bool read_text_file(const char* path, std::size_t limit, std::string* out, std::string* reason);

}  // namespace quellix
