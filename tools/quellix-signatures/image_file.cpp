/*
 * Loads a game executable from disk into a zeroed buffer laid out as its image in memory, and
 * reads small text files whole. load_image_file reads at most the first 0x10000 bytes, parses the
 * executable headers from them with read_pe_headers and bounds the image and header sizes. It then
 * allocates the image, copies the headers to its start and each section's stored bytes to its
 * relative address. read_at and file_size wrap the 64-bit seek calls of Windows and POSIX.
 */
#include "quellix-signatures/image_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/platform_path.h"

namespace quellix {
namespace {

// A game's image is a few hundred megabytes; more than this is no executable we read.
constexpr std::uint64_t image_limit = 0x80000000;

// Seeks absolutely before every read, so reads may come in any order; false on a failed seek or a
// short read.
bool read_at(std::FILE* file, std::uint64_t offset, void* out, std::size_t size) {
#ifdef _WIN32
  if (_fseeki64(file, static_cast<long long>(offset), SEEK_SET) != 0) return false;
#else
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
#endif
  return std::fread(out, 1, size, file) == size;
}

// Leaves the file at its end; read_at seeks afresh each time. A failed seek gives 0.
std::uint64_t file_size(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return 0;
  return static_cast<std::uint64_t>(_ftelli64(file));
#else
  if (fseeko(file, 0, SEEK_END) != 0) return 0;
  return static_cast<std::uint64_t>(ftello(file));
#endif
}

}  // namespace

bool load_image_file(const char* path, image_file* out, std::string* reason) {
  std::FILE* file = open_path(path, "rb");
  if (!file) {
    *reason = "cannot be read: " + platform_reason(last_platform_error());
    return false;
  }
  const std::uint64_t size = file_size(file);
  // The headers must lie within this head, as checked below; a shorter file is read whole, so a
  // 40,000-byte file gives a 40,000-byte head.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(size < 0x10000 ? size : 0x10000));
  bool ok = read_at(file, 0, head.data(), head.size()) && read_pe_headers(head.data(), head.size(), &out->view.headers, reason);
  // A size_of_headers beyond the head would make the memcpy below read past it.
  if (ok && (out->view.headers.size_of_image > image_limit || out->view.headers.size_of_headers > head.size())) {
    *reason = "the image's sizes are out of bounds";
    ok = false;
  }
  if (ok) {
    // calloc zeroes the image, so the gaps between sections, and each section's tail past its
    // stored bytes, read as zero.
    out->bytes = {static_cast<std::uint8_t*>(std::calloc(out->view.headers.size_of_image, 1)), std::free};
    if (!out->bytes) {
      *reason = "no memory for an image of " + std::to_string(out->view.headers.size_of_image) + " bytes";
      ok = false;
    }
  }
  if (ok) {
    std::memcpy(out->bytes.get(), head.data(), out->view.headers.size_of_headers);
    for (const pe_section& s : out->view.headers.sections) {
      // Only the smaller of the stored size and the in-memory size is copied: a file_size of
      // 0x1200 with a size of 0x1000 copies 0x1000 bytes.
      const std::uint32_t stored = s.file_size < s.size ? s.file_size : s.size;
      if (stored == 0) continue;
      // The sum is taken in 64 bits, so a large offset plus size cannot wrap and pass the test.
      if (std::uint64_t{s.file_offset} + stored > size || !read_at(file, s.file_offset, out->bytes.get() + s.rva, stored)) {
        *reason = std::string("section ") + s.name + " lies beyond the end of the file";
        ok = false;
        break;
      }
    }
  }
  std::fclose(file);
  // Set even on failure, when the buffer may be null.
  out->view.base = out->bytes.get();
  return ok;
}

bool read_text_file(const char* path, std::size_t limit, std::string* out, std::string* reason) {
  std::FILE* file = open_path(path, "rb");
  if (!file) {
    *reason = "cannot be read: " + platform_reason(last_platform_error());
    return false;
  }
  // Reading one byte more than the limit tells a file of exactly `limit` bytes from a larger one:
  // with a limit of 10, an 11-byte file reads 11 bytes and is refused.
  out->assign(limit + 1, '\0');
  out->resize(std::fread(out->data(), 1, out->size(), file));
  std::fclose(file);
  if (out->size() > limit) {
    *reason = "larger than " + std::to_string(limit) + " bytes; not read";
    return false;
  }
  return true;
}

}  // namespace quellix
