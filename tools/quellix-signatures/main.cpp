// quellix-signatures make GAME.exe | check GAME.exe FILE: build records by signature, for a game
// executable the module does not know yet.

#include <cstdio>
#include <cstring>
#include <string>

#include "base/platform_path.h"
#include "quellix-signatures/image_file.h"
#include "quellix-signatures/make_signature.h"
#include "records/record_file.h"
#include "records/resolve.h"

namespace {

using namespace quellix;

// Printed to standard error on a usage error and to standard output for --help.
constexpr const char* usage_text =
    "usage: quellix-signatures make GAME.exe\n"
    "       quellix-signatures check GAME.exe FILE\n"
    "make: GAME.exe must be a build the module knows (Steam CU4 or Game Pass CU4). Writes to standard\n"
    "output a records file (quellix_builds.txt) whose one record, for any time stamp, finds each of\n"
    "the eleven engine entries by a signature: the shortest pattern of whole instructions that is\n"
    "unique in that executable's code, with relative operands and 64-bit immediates as ??.\n"
    "check: resolves every entry of every record of FILE against GAME.exe, as the module would, and\n"
    "prints each address, or why it fails (no match, several matches, outside its section).\n"
    "Exit status: 0 when all is well, 1 when an entry failed, 2 on a usage error or a file that\n"
    "cannot be read.\n";

int usage() {
  std::fputs(usage_text, stderr);
  return 2;
}

// Finds the build record by the executable's header time stamp; the first record that matches
// wins, and null means the build is unknown.
const build_record* known_build(std::uint32_t stamp) {
  for (const build_record& record : build_records) {
    if (record.timestamp == stamp) return &record;
  }
  return nullptr;
}

// Loads the image, insists on a known build whose record fits the file, then writes one signature
// per build entry at the address that record gives. Returns 2 before any output when any of these
// steps fails, otherwise 1 when any entry got no signature.
int make(const char* game) {
  image_file image;
  std::string reason;
  if (!load_image_file(game, &image, &reason)) {
    std::fprintf(stderr, "%s: %s\n", game, reason.c_str());
    return 2;
  }
  const build_record* known = known_build(image.view.headers.timestamp);
  if (!known) {
    std::fprintf(stderr, "%s: time stamp %08x is no build the module knows; make reads a known build\n", game,
                 static_cast<unsigned>(image.view.headers.timestamp));
    return 2;
  }
  // An empty string means the known record fits this executable.
  const std::string checked = check_build_record(image.view.headers, *known);
  if (!checked.empty()) {
    std::fprintf(stderr, "%s: the %s record does not fit this file: %s\n", game, known->name, checked.c_str());
    return 2;
  }
  std::string out = std::string("# ") + records_file_name + ": made by quellix-signatures from " + known->name + " (time stamp ";
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%08x", static_cast<unsigned>(known->timestamp));
  out += std::string(stamp) + ").\n# Put the new build's time stamp in place of \"any\" once it is known to work.\n";
  out += std::string("build any Signatures of ") + known->name + "\n";
  // A failed entry still gets a line, holding the known address, so the written file has every
  // entry and stays parseable.
  int failed = 0;
  for (int i = 0; i < build_entry_count; ++i) {
    entry_rule rule;
    const std::uint32_t rva = build_entry_value(*known, i);
    if (make_signature(image.view, rva, build_entries[i], &rule, &reason)) {
      out += entry_line(build_entries[i].name, rule) + "\n";
    } else {
      ++failed;
      std::fprintf(stderr, "%s: %s at 0x%x: %s\n", game, build_entries[i].name, static_cast<unsigned>(rva), reason.c_str());
      out += std::string("# no signature: ") + reason + "; the address in " + known->name + ":\n";
      rule.rva = rva;
      out += entry_line(build_entries[i].name, rule) + "\n";
    }
  }
  out += "end\n";
  // The file is built whole in memory and written once, so an early return above leaves standard
  // output empty.
  std::fputs(out.c_str(), stdout);
  return failed ? 1 : 0;
}

// Resolves every entry of every record of the records file against the executable and prints each
// address or its failure. Refusals from parsing and failed entries both count toward exit status
// 1, while unreadable files give 2 before anything is printed.
int check(const char* game, const char* file_path) {
  image_file image;
  std::string reason;
  if (!load_image_file(game, &image, &reason)) {
    std::fprintf(stderr, "%s: %s\n", game, reason.c_str());
    return 2;
  }
  std::string text;
  if (!read_text_file(file_path, records_file_max_bytes, &text, &reason)) {
    std::fprintf(stderr, "%s: %s\n", file_path, reason.c_str());
    return 2;
  }
  const records_file file = parse_records_file(text);
  // Refusals are printed and counted, but the records that did parse are still checked.
  int failed = static_cast<int>(file.refusals.size());
  for (const record_refusal& r : file.refusals) std::printf("%s\n", refusal_text(file_path, r).c_str());
  const std::uint32_t stamp = image.view.headers.timestamp;
  std::printf("%s: time stamp %08x%s\n", game, static_cast<unsigned>(stamp),
              known_build(stamp) ? (std::string(", ") + known_build(stamp)->name + ", built in").c_str() : "");
  for (const file_record& record : file.records) {
    int count = build_entry_count;
    const record_entry* entries = build_entries;
    // A simulation record is resolved against the simulation entry table, a build record against
    // the build table, with the count to match.
    if (record.type == record_type::simulation) {
      count = simulation_entry_count;
      entries = simulation_entries;
      std::printf("%s:%d: simulation \"%s\"\n", file_path, record.line, record.name.c_str());
    } else {
      char which[64];
      if (record.any) std::snprintf(which, sizeof which, "any time stamp");
      else std::snprintf(which, sizeof which, "time stamp %08x", static_cast<unsigned>(record.timestamp));
      // A record for another time stamp is still resolved and printed, only marked as not this
      // executable's.
      const bool serves = record.any || record.timestamp == stamp;
      std::printf("%s:%d: build \"%s\" for %s%s\n", file_path, record.line, record.name.c_str(), which,
                  serves ? "" : ", not this executable's");
    }
    for (int i = 0; i < count; ++i) {
      std::uint32_t rva = 0;
      const entry_rule& rule = record.entries[static_cast<std::size_t>(i)];
      // A failed entry is counted and reported with its rule's line, and the loop goes on to the
      // rest.
      if (resolve_entry(image.view, rule, entries[i], &rva, &reason)) {
        std::printf("  %-24s 0x%x\n", entries[i].name, static_cast<unsigned>(rva));
      } else {
        ++failed;
        std::printf("  %-24s line %d: %s\n", entries[i].name, rule.line, reason.c_str());
      }
    }
  }
  return failed ? 1 : 0;
}

}  // namespace

// Dispatches on the exact argument count, so extra or missing arguments fall through to the usage
// error with status 2.
int main(int argc, char** argv) {
#ifdef _WIN32
  // On Windows the arguments are turned into UTF-8 before any of them is compared or opened.
  utf8_arguments(argc, argv);
#endif
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) return make(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "check") == 0) return check(argv[2], argv[3]);
  return usage();
}
