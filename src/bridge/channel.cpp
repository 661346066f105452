#include "bridge/channel.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/module.h"
#include "bridge/platform_path.h"

namespace {

int in_memory = 0;
const char* request_name = nullptr;
const char* request_data = nullptr;
std::size_t request_length = 0;
// The captured reply, whole: a world query answers every line of its request, whatever its size.
// The buffer grows to the largest reply and is kept for the next.
char* reply_capture = nullptr;
std::size_t reply_capacity = 0;
const char* reply_text = nullptr;  // the capture, or the refusal when no memory was left for it
std::size_t reply_length = 0;
int reply_written = 0;
const char out_of_memory_reply[] = "error no memory for the reply";

// The pipe's buffer holds the whole request, so the one write completes before anything reads;
// closing the write end makes the reader meet end of file right after it.
std::FILE* open_memory_request() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (request_length >= MAXDWORD) return nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, static_cast<DWORD>(request_length + 1))) return nullptr;
  DWORD written = 0;
  BOOL ok = TRUE;
  if (request_length != 0) {
    ok = WriteFile(write_end, request_data, static_cast<DWORD>(request_length), &written, nullptr);
  }
  CloseHandle(write_end);
  if (!ok || written < request_length) {
    CloseHandle(read_end);
    return nullptr;
  }
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(read_end);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "rb");
  if (!stream) _close(descriptor);
  return stream;
}

}  // namespace

std::FILE* open_request(const char* name) {
  if (in_memory && request_name && std::strcmp(name, request_name) == 0) return open_memory_request();
  try {
    std::string path = module_file_path(name);
    return path.empty() ? nullptr : open_path(path.c_str(), "rb");
  } catch (...) {
    return nullptr;
  }
}

std::FILE* open_request_or_reply(const char* request_name, const char* reply_name) {
  std::FILE* request = open_request(request_name);
  if (!request) {
    char text[64];
    std::snprintf(text, sizeof text, "error no %s", request_name);
    write_reply(reply_name, text);
  }
  return request;
}

bool open_request_bytes(const char* request_name, const char* reply_name, request_bytes& out) {
  if (in_memory && ::request_name && std::strcmp(request_name, ::request_name) == 0) {
    out.data = request_data;
    out.length = request_length;
    return true;
  }
  out.file = open_request_or_reply(request_name, reply_name);
  return out.file != nullptr;
}

void write_reply(const char* name, const char* text) {
  if (in_memory) {
    const std::size_t length = std::strlen(text);
    reply_written = 1;
    if (length >= reply_capacity) {
      auto* grown = static_cast<char*>(std::realloc(reply_capture, length + 1));
      if (!grown) {
        log_line("reply: no memory for a reply of %llu bytes", static_cast<unsigned long long>(length));
        reply_text = out_of_memory_reply;
        reply_length = sizeof out_of_memory_reply - 1;
        return;
      }
      reply_capture = grown;
      reply_capacity = length + 1;
    }
    std::memcpy(reply_capture, text, length + 1);
    reply_text = reply_capture;
    reply_length = length;
    return;
  }
  try {
    std::string path = module_file_path(name);
    if (path.empty()) return;
    std::FILE* file = open_path(path.c_str(), "wb");
    if (!file) {
      log_line("could not write %s: %s", path.c_str(), platform_reason(last_platform_error()).c_str());
      return;
    }
    std::fwrite(text, 1, std::strlen(text), file);
    // A mod reading reply files has no other way to learn that the log is not written.
    std::string trouble = log_failure();
    if (!trouble.empty()) {
      std::fputc('\n', file);
      std::fwrite(trouble.data(), 1, trouble.size(), file);
    }
    std::fclose(file);
  } catch (...) {
    // No memory for the path: no reply file, as when it cannot be opened.
  }
}

void channel_begin(const char* name, const char* data, std::size_t length) {
  in_memory = 1;
  request_name = name;
  request_data = data;
  request_length = length;
  reply_written = 0;
  reply_length = 0;
}

const char* channel_end(std::size_t* length) {
  in_memory = 0;
  request_name = nullptr;
  request_data = nullptr;
  request_length = 0;
  if (!reply_written) return nullptr;
  if (length) *length = reply_length;
  return reply_text;
}

bool channel_in_memory() { return in_memory != 0; }
