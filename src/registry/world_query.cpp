// quellix_worlds_known: which of the requested short names the world table holds.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "bridge/channel.h"
#include "bridge/module.h"
#include "registry/worlds.h"

namespace {

bool is_name_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Drops trailing line feeds, carriage returns and blanks (not tabs). Returns the length left.
std::size_t trim_line(char* line) {
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) line[--n] = '\0';
  return n;
}

// A request line that names a world: 1 to 127 letters, digits or underscores.
bool acceptable(const char* line, std::size_t length) {
  if (length == 0 || length > 127) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (!is_name_byte(static_cast<unsigned char>(line[i]))) return false;
  }
  return true;
}

}  // namespace

extern "C" int quellix_worlds_known(void*) {
  ensure_started();
  if (!index_open) {
    write_reply("world_reply.txt", "error the world index is not open");
    return 0;
  }
  if (world_count() == 0) {
    write_reply("world_reply.txt", "error no world is indexed");
    return 0;
  }
  std::FILE* request = open_request_or_reply("world_request.txt", "world_reply.txt");
  if (!request) return 0;
  static char reply[32768];
  std::size_t used = 0;
  std::memcpy(reply, "ok\n", 4);
  used = 3;
  char line[160];
  while (std::fgets(line, sizeof line, request)) {
    std::size_t length = trim_line(line);
    if (!acceptable(line, length)) continue;
    wchar_t name[128];
    int converted = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line, -1, name, 128);
    if (converted == 0) continue;
    char entry[sizeof line + 4];
    std::size_t entry_length = static_cast<std::size_t>(
        std::snprintf(entry, sizeof entry, "%s %d\n", line, world_known(name) ? 1 : 0));
    // A line that does not fit whole (terminator included) ends the reply with as much of it as fits.
    std::size_t room = sizeof reply - 1 - used;
    std::memcpy(reply + used, entry, entry_length < room ? entry_length : room);
    if (entry_length >= room + 1) {
      used += room;
      break;
    }
    used += entry_length;
  }
  reply[used] = '\0';
  std::fclose(request);
  write_reply("world_reply.txt", reply);
  return 0;
}
