// The records file a user drops beside the module ("quellix_builds.txt"): build records for game
// executables the module does not know, and records for simulation modules, each entry a
// relative address or a signature. It is outside input: read strictly, every refusal with its
// line and entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/build_record.h"
#include "records/pattern.h"

namespace quellix {

constexpr const char* records_file_name = "quellix_builds.txt";
constexpr std::size_t records_file_max_bytes = 1 << 20;
constexpr std::size_t records_line_max = 1024;
constexpr std::size_t records_max = 64;
constexpr std::size_t record_name_max = 63;

// How a signature's match gives the address: the match itself (plus the offset), or the target
// of the 32-bit relative operand at the offset (a call, a jump, a RIP-relative load), counted
// from the end of the operand.
enum class read_kind { match, rel32 };

struct entry_rule {
  int line = 0;  // 0: not given
  bool by_signature = false;
  std::uint32_t rva = 0;
  byte_pattern pattern;
  std::uint32_t offset = 0;
  read_kind read = read_kind::match;
};

enum class record_type { build, simulation };

struct file_record {
  record_type type = record_type::build;
  int line = 0;  // of its "build" or "simulation" line
  bool any = false;  // a build record for any time stamp
  std::uint32_t timestamp = 0;
  std::string name;
  std::vector<entry_rule> entries;  // in the order of the type's entries
};

struct record_refusal {
  int line;           // 0: the file as a whole
  std::string entry;  // the entry, or "build" / "simulation" for the record's own lines
  std::string reason;
  // Whether it concerns a simulation record: the executable's side and the simulation's each
  // report those of their own records, and both the lines that belong to no record.
  bool simulation = false;
};

struct records_file {
  std::vector<file_record> records;  // only whole, well-formed records
  std::vector<record_refusal> refusals;
};

// The entries of a simulation record, in order: the eight engine switch sites, the three text
// fields and the armour call word.
constexpr int simulation_entry_count = 12;
extern const record_entry simulation_entries[simulation_entry_count];
constexpr int simulation_switch_sites = 8;  // entries 0 to 7
constexpr int simulation_data_root = 8;
constexpr int simulation_reload_folder = 9;
constexpr int simulation_variant_name = 10;
constexpr int simulation_armor_call_word = 11;

records_file parse_records_file(std::string_view text);

// "FILE:LINE: ENTRY: REASON", or "FILE: REASON" for the file as a whole.
std::string refusal_text(const char* file, const record_refusal& refusal);

// One entry as the file writes it ("module_find sig 0 match 48 ..."), for the tool.
std::string entry_line(const char* name, const entry_rule& rule);

}  // namespace quellix
