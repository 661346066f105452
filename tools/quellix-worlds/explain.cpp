/*
 * For each container the scan saw, reads the whole file a second time and works out its header,
 * directory-index layout, mount point and file and world counts on its own, then joins these facts
 * with the scan's outcome into one line per container. read_facts fills a container_facts and
 * passes count_file as the callback of the directory-index walk. why_none turns the scan outcome,
 * and for a walked container the counted worlds, into a reason. explain_subfolders names the
 * folders the scan passes over.
 */
#include "quellix-worlds/explain.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "base/platform_path.h"
#include "base/text.h"
#include "registry/container_list.h"
#include "registry/toc_header.h"
#include "registry/toc_index.h"
#include "registry/world_rules.h"

namespace quellix {
namespace {

// What a second reading of the whole file finds.
struct container_facts {
  // Each fact stays at its default when the reading stops before reaching it, so a file that
  // cannot be read again has header false and its line shows only the scan's world count.
  bool read = false;
  bool header = false;  // 144 bytes or more with the magic
  toc_header fields{};
  toc_layout layout = toc_layout::too_small;
  std::u16string mount_point;
  bool mount_point_read = false;
  std::size_t files = 0;             // files the walk reaches
  std::size_t worlds = 0;            // of them, worlds the rules accept
  std::size_t outside_content = 0;   // .umap files under neither content root
};

// Called once per file the walk reaches. It takes the mount point from the first file only when
// read_facts could not read the index's own mount string. Refusals other than outside_content
// count as files and nothing more.
void count_file(void* context, std::u16string_view mount_point, std::u16string_view relative_path) {
  auto& facts = *static_cast<container_facts*>(context);
  ++facts.files;
  if (!facts.mount_point_read) {
    facts.mount_point.assign(mount_point);
    facts.mount_point_read = true;
  }
  world_entry world;
  switch (make_world(mount_point, relative_path, world)) {
    case world_refusal::none: ++facts.worlds; break;
    case world_refusal::outside_content: ++facts.outside_content; break;
    default: break;
  }
}

// Loads the whole file into memory and stops at the first step that fails, leaving the later facts
// at their defaults.
container_facts read_facts(const std::string& path) {
  container_facts facts;
  std::FILE* in = open_path(path.c_str(), "rb");
  if (!in) return facts;
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) bytes.insert(bytes.end(), block, block + got);
  bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return facts;
  facts.read = true;
  // The length check comes first, so parse_toc_header is only ever given at least
  // toc_header_bytes.
  facts.header = bytes.size() >= toc_header_bytes && parse_toc_header(bytes.data(), facts.fields);
  if (!facts.header) return facts;
  toc_index_location where = locate_directory_index(bytes.data(), bytes.size());
  facts.layout = where.layout;
  // Only an indexed layout has a directory index to walk; any other layout is reported through the
  // scan's own outcome.
  if (where.layout != toc_layout::indexed) return facts;
  toc_cursor cursor{bytes.data() + where.offset, where.size, 0, false};
  char16_t mount[toc_text_chars];
  if (read_toc_string(cursor, mount, toc_text_chars)) {
    facts.mount_point = mount;
    facts.mount_point_read = true;
  }
  walk_directory_index(bytes.data() + where.offset, where.size, u"", count_file, &facts);
  return facts;
}

// Names the set bits in a fixed order, joined by commas. Bits outside these five are not named,
// and flags of 0 give "none".
std::string flag_names(std::uint8_t flags) {
  std::string names;
  auto add = [&](std::uint8_t bit, const char* name) {
    if (!(flags & bit)) return;
    if (!names.empty()) names += ",";
    names += name;
  };
  add(1, "compressed");
  add(toc_flag_encrypted, "encrypted");
  add(toc_flag_signed, "signed");
  add(toc_flag_indexed, "indexed");
  add(16, "on-demand");
  if (names.empty()) names = "none";
  return names;
}

// Why a container gave no world, from what the scan saw and what the second reading found.
const char* why_none(const container_seen& seen, const container_facts& facts) {
  switch (seen.outcome) {
    case container_scan::unopened:
    case container_scan::unread: return "cannot be read";
    case container_scan::too_small:
    case container_scan::bad_magic: return "not a container";
    case container_scan::overflow: return "damaged header (its section sizes do not fit)";
    case container_scan::not_walked:
      if (facts.fields.container_flags & toc_flag_encrypted) return "encrypted";
      if (!(facts.fields.container_flags & toc_flag_indexed) || facts.fields.directory_index_size == 0) {
        return "no directory index";
      }
      return "damaged header (its directory index lies outside the file)";
    case container_scan::damaged_index: return "damaged directory index";
    case container_scan::no_directories: return "no directory in its index";
    case container_scan::walked: break;
  }
  if (facts.worlds == 0) {
    return facts.outside_content > 0 ? "mount point outside the two content roots" : "no world in it";
  }
  return seen.table_was_full ? "table full" : "every world a duplicate";
}

}  // namespace

// Header details appear only when the second reading parsed a header. The file count appears only
// for walked containers, since facts.files counts only what the walk reached. Each line is built
// whole and written with one fwrite.
void explain_containers(const std::vector<container_seen>& containers, std::FILE* out) {
  for (const container_seen& seen : containers) {
    container_facts facts = read_facts(seen.path);
    std::string line = seen.name + ": ";
    if (facts.header) {
      line += "TOC version " + std::to_string(facts.fields.version) + ", flags " + flag_names(facts.fields.container_flags);
      if (facts.mount_point_read) line += ", mount point \"" + utf8_of(facts.mount_point.c_str()) + "\"";
      if (seen.outcome == container_scan::walked) line += ", " + std::to_string(facts.files) + " file(s)";
      line += ", ";
    }
    line += std::to_string(seen.added) + " world(s) indexed";
    if (seen.added == 0) line += std::string(": ") + why_none(seen, facts);
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
}

// Listing stops at the first iteration error, and an entry whose type cannot be read is skipped,
// so a listing that fails part way names fewer folders.
void explain_subfolders(const char* folder, std::FILE* out) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(filesystem_path(folder), error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    if (it->is_directory(kind_error)) names.push_back(utf8_name(it->path().filename()));
  }
  if (names.empty()) return;
  std::sort(names.begin(), names.end(), container_name_less);
  std::string line = "not scanned: the subfolder(s)";
  for (const std::string& name : names) line += " " + name;
  line += " (only the *.utoc files directly in the folder are read)\n";
  std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace quellix
