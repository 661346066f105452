// quellix_worlds_known: which of the requested short names the world table holds.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/request_lines.h"
#include "base/utf.h"
#include "host/module.h"
#include "registry/handlers.h"
#include "registry/worlds.h"

namespace quellix {
namespace {

constexpr std::size_t name_limit = 127;  // the longest short name the world table holds

bool is_name_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A request line that names a world: 1 to 127 letters, digits or underscores.
bool acceptable(const request_line<name_limit + 1>& line) {
  if (line.length == 0 || !line.whole() || line.zero_byte) return false;
  for (std::size_t i = 0; i < line.length; ++i) {
    if (!is_name_byte(static_cast<unsigned char>(line.text[i]))) return false;
  }
  return true;
}

// The reply, grown as the answers come: every whole line of the request is answered, whatever
// the request's size.
struct reply_text {
  char* text = nullptr;
  std::size_t used = 0, capacity = 0;

  ~reply_text() { std::free(text); }
  bool append(const char* bytes, std::size_t length) {
    if (used + length + 1 > capacity) {
      const std::size_t grown = (used + length + 1) * 2;
      auto* more = static_cast<char*>(std::realloc(text, grown));
      if (!more) return false;
      text = more;
      capacity = grown;
    }
    std::memcpy(text + used, bytes, length);
    used += length;
    text[used] = '\0';
    return true;
  }
};

}  // namespace

std::string worlds_known_refusal() {
  if (!index_open) return "error the world index is not open";
  if (world_count() == 0) return "error no world is indexed";
  return {};
}

std::string worlds_known(std::string_view request) {
  reply_text reply;
  bool fits = reply.append("ok\n", 3);
  line_source source{request};
  request_line<name_limit + 1> line;
  while (fits && read_request_line(source, line)) {
    if (!line.whole()) {
      log_line("world query: line %llu is longer than %u bytes; not looked up",
               static_cast<unsigned long long>(line.number), static_cast<unsigned>(name_limit));
      continue;
    }
    if (!acceptable(line)) continue;
    wchar_t name[name_limit + 1];
    if (!utf16_into(std::string_view(line.text), name, name_limit + 1)) continue;
    char entry[name_limit + 4];
    const int entry_length = std::snprintf(entry, sizeof entry, "%s %d\n", line.text, world_known(name) ? 1 : 0);
    fits = reply.append(entry, static_cast<std::size_t>(entry_length));
  }
  if (!fits) {
    log_line("world query: no memory for a reply of %llu bytes", static_cast<unsigned long long>(reply.used));
    return "error no memory for the reply";
  }
  return reply.text;
}

}  // namespace quellix
