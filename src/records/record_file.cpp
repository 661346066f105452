/*
 * Parses the records file line by line into build and simulation records, each a fixed list of
 * entry slots given by relative address or signature, and collects a refusal, with its line and
 * entry, for each thing it rejects. A parser holds the one open record: a "build" or "simulation"
 * line opens it, entry lines fill its slots, and "end" closes it. Once a record gets a refusal it
 * is marked broken, and its remaining lines up to "end" are skipped, so it yields one refusal.
 * After the whole text is read, build records that share a time stamp are dropped.
 */
#include "records/record_file.h"

#include <cstdio>
#include <cstring>

namespace quellix {

// Parsed slots and resolved offsets are stored by position, so this order must agree with the
// simulation_* index constants in the header.
const record_entry simulation_entries[simulation_entry_count] = {
    {"switch_site_0", entry_kind::code, 6},     {"switch_site_1", entry_kind::code, 10},
    {"switch_site_2", entry_kind::code, 2},     {"switch_site_3", entry_kind::code, 10},
    {"switch_site_4", entry_kind::code, 2},     {"switch_site_5", entry_kind::code, 15},
    {"switch_site_6", entry_kind::code, 2},     {"switch_site_7", entry_kind::code, 6},
    {"data_root", entry_kind::data, 256},       {"reload_folder", entry_kind::data, 256},
    {"variant_name", entry_kind::variable, 8},  {"armor_call_word", entry_kind::code, 8},
};

namespace {

const record_entry* entries_of(record_type type, int* count) {
  if (type == record_type::build) {
    *count = build_entry_count;
    return build_entries;
  }
  *count = simulation_entry_count;
  return simulation_entries;
}

const char* type_word(record_type type) { return type == record_type::build ? "build" : "simulation"; }

// Splits on spaces and tabs only, so runs of blanks give no empty words. Each word is a view into
// line, so its data() pointer locates it in the line, as parse_entry and start rely on.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Up to 8 hex digits, no sign or prefix.
bool parse_hex32(std::string_view text, std::uint32_t* out) {
  // Eight digits at most keep the value within 32 bits; e.g. "1A" gives 1*16 + 10 = 26.
  if (text.empty() || text.size() > 8) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  *out = value;
  return true;
}

bool parse_decimal(std::string_view text, std::uint32_t limit, std::uint32_t* out) {
  // Four digits keep the value under 10000, so it cannot overflow before the limit test.
  if (text.empty() || text.size() > 4) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > limit) return false;
  *out = value;
  return true;
}

// An entry line: "NAME rva HEX" or "NAME sig OFFSET match|rel32 BYTES...". Empty on success.
std::string parse_entry(std::string_view line, const std::vector<std::string_view>& words, entry_rule* rule) {
  if (words.size() < 3) return "an entry is \"NAME rva HEX\" or \"NAME sig OFFSET match|rel32 BYTES\"";
  if (words[1] == "rva") {
    if (words.size() != 3 || !parse_hex32(words[2], &rule->rva) || rule->rva == 0) {
      return "\"rva\" takes one relative address in hex, not zero";
    }
    rule->by_signature = false;
    return "";
  }
  if (words[1] != "sig") return "an entry is \"NAME rva HEX\" or \"NAME sig OFFSET match|rel32 BYTES\"";
  if (words.size() < 5) return "\"sig\" takes an offset, match or rel32, and the bytes";
  if (words[3] == "match") rule->read = read_kind::match;
  else if (words[3] == "rel32") rule->read = read_kind::rel32;
  else return "a signature is read as \"match\" or \"rel32\", not \"" + std::string(words[3]) + "\"";
  if (!parse_decimal(words[2], pattern_max_bytes, &rule->offset)) return "the offset is not a number of 0 to 256";
  // The bytes are the rest of the line, from the fifth word.
  const std::size_t bytes_at = static_cast<std::size_t>(words[4].data() - line.data());
  std::string reason;
  if (!parse_pattern(line.substr(bytes_at), &rule->pattern, &reason)) return reason;
  // A rel32 read needs the offset plus 4 operand bytes inside the pattern, and a match read needs
  // the offset byte itself. With a 7-byte pattern, rel32 at offset 3 needs 7 and passes, while
  // offset 4 needs 8 and is refused; match at offset 7 fails the second test.
  const std::size_t need = rule->offset + (rule->read == read_kind::rel32 ? 4 : 0);
  if (need > rule->pattern.bytes.size() || (rule->read == read_kind::match && rule->offset >= rule->pattern.bytes.size())) {
    return rule->read == read_kind::rel32 ? "the 4-byte operand at the offset lies beyond the signature"
                                           : "the offset lies beyond the signature";
  }
  rule->by_signature = true;
  return "";
}

// Holds the records and refusals so far and the one record being read: open means a record has
// begun, broken that it already got its refusal.
struct parser {
  records_file out;
  bool open = false;
  bool broken = false;  // the open record was refused; its lines up to "end" are skipped
  file_record current;

  void refuse(int line, std::string entry, std::string reason) {
    out.refusals.push_back({line, std::move(entry), std::move(reason), false});
  }

  // A refusal of the open record.
  void refuse_current(int line, std::string entry, std::string reason) {
    out.refusals.push_back({line, std::move(entry), std::move(reason), current.type == record_type::simulation});
  }

  // An unbroken record is refused at its first slot whose line is still 0. Otherwise it is kept
  // only while fewer than records_max are held. Either way no record is open afterwards.
  void close(int line) {
    if (!broken) {
      int count = 0;
      const record_entry* entries = entries_of(current.type, &count);
      for (int i = 0; i < count; ++i) {
        if (current.entries[static_cast<std::size_t>(i)].line == 0) {
          refuse_current(line, entries[i].name, std::string("the record \"") + current.name + "\" (line " +
                                            std::to_string(current.line) + ") does not give this entry; it is refused");
          broken = true;
          break;
        }
      }
    }
    if (!broken) {
      if (out.records.size() == records_max) {
        refuse_current(current.line, type_word(current.type), "more than " + std::to_string(records_max) + " records; this one is refused");
      } else {
        out.records.push_back(current);
      }
    }
    open = false;
    broken = false;
  }

  void start(int number, const std::vector<std::string_view>& words, std::string_view line) {
    // The record is reset and opened before any check, so a failure below leaves an open, broken
    // record whose lines up to "end" are skipped rather than reported as stray.
    current = file_record{};
    current.type = words[0] == "build" ? record_type::build : record_type::simulation;
    current.line = number;
    open = true;
    broken = false;
    int count = 0;
    entries_of(current.type, &count);
    // One default slot per entry of the type; a slot's line stays 0 until an entry line fills it,
    // which close uses to find what is missing.
    current.entries.assign(static_cast<std::size_t>(count), entry_rule{});
    // rest is the line after the type word, cut again after the stamp for a build record; trimmed,
    // it is the name and may hold inner blanks. E.g. "build 5F3A0C11 My build" gives stamp
    // 0x5F3A0C11 and the name "My build".
    std::string_view rest = line.substr(static_cast<std::size_t>(words[0].data() + words[0].size() - line.data()));
    if (current.type == record_type::build) {
      if (words.size() < 2) return fail(number, "build", "\"build\" takes a time stamp (8 hex digits or any) and a name");
      if (words[1] == "any") {
        current.any = true;
      } else if (words[1].size() != 8 || !parse_hex32(words[1], &current.timestamp)) {
        return fail(number, "build", "the time stamp \"" + std::string(words[1].substr(0, 16)) + "\" is not 8 hex digits or any");
      }
      rest = rest.substr(static_cast<std::size_t>(words[1].data() + words[1].size() - rest.data()));
    }
    rest = trim(rest);
    if (rest.empty() || rest.size() > record_name_max) {
      return fail(number, type_word(current.type), "the record's name must be 1 to " + std::to_string(record_name_max) + " characters");
    }
    current.name = std::string(rest);
  }

  void fail(int line, std::string entry, std::string reason) {
    refuse_current(line, std::move(entry), std::move(reason) + "; the record is refused");
    broken = true;
  }

  void line(int number, std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::string_view trimmed = trim(text);
    // Blank lines and lines starting with # are passed over before any other check, inside a
    // record or not.
    if (trimmed.empty() || trimmed.front() == '#') return;
    const std::vector<std::string_view> words = split_words(trimmed);
    // The check runs over the untrimmed text, so a control character even in leading blanks is
    // caught. words is non-empty here because trimmed is.
    for (char c : text) {
      if (c != '\t' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)) {
        const char* reason = "the line holds a character that is not printable ASCII";
        if (words[0] == "build" || words[0] == "simulation") {
          // The record begins here all the same, so that its lines are not taken for stray ones.
          if (open && !broken) fail(number, type_word(current.type), "the record \"" + current.name + "\" has no \"end\" before this line");
          // A record still open is refused for lacking "end" and is broken, so close drops it; the
          // new record then starts already broken.
          if (open) close(number);
          current = file_record{};
          current.type = words[0] == "build" ? record_type::build : record_type::simulation;
          current.line = number;
          open = true;
          fail(number, type_word(current.type), reason);
        } else if (!open) {
          refuse(number, "line", reason);
        } else if (!broken) {
          fail(number, type_word(current.type), reason);
        }
        return;
      }
    }
    if (words[0] == "build" || words[0] == "simulation") {
      // A new record line while one is open refuses the open one (unless already refused), and
      // close then drops it because it is broken.
      if (open) {
        if (!broken) fail(number, type_word(current.type), "the record \"" + current.name + "\" has no \"end\" before this line");
        close(number);
      }
      start(number, words, trimmed);
      return;
    }
    if (!open) {
      refuse(number, std::string(words[0].substr(0, 40)), "the line lies outside a record (\"build STAMP NAME\" ... \"end\")");
      return;
    }
    if (words[0] == "end") {
      // close runs even when "end" has extra words; those words break the record, so close drops
      // it.
      if (words.size() != 1 && !broken) fail(number, type_word(current.type), "\"end\" takes nothing after it");
      close(number);
      return;
    }
    if (broken) return;
    int count = 0;
    const record_entry* entries = entries_of(current.type, &count);
    int index = -1;
    for (int i = 0; i < count; ++i) {
      if (words[0] == entries[i].name) index = i;
    }
    if (index < 0) return fail(number, std::string(words[0].substr(0, 40)), std::string("no such entry in a ") + type_word(current.type) + " record");
    entry_rule& rule = current.entries[static_cast<std::size_t>(index)];
    // A slot with a nonzero line was already filled, so a repeat is refused rather than
    // overwriting it.
    if (rule.line != 0) return fail(number, entries[index].name, "the entry is given twice (first at line " + std::to_string(rule.line) + ")");
    const std::string reason = parse_entry(trimmed, words, &rule);
    if (!reason.empty()) return fail(number, entries[index].name, reason);
    // The line is set only after a successful parse; on failure parse_entry may have written part
    // of the slot, but the record is broken by then.
    rule.line = number;
  }
};

// Two build records for one time stamp (or two for any): neither can be trusted over the other.
void refuse_twins(records_file* file) {
  // Each pair of build records is compared, and each record in a twin pair is marked. Three
  // records with one stamp give three refusals, for pairs (0,1), (0,2) and (1,2), and all three
  // are dropped. Records for any time stamp are compared only with each other.
  std::vector<bool> twin(file->records.size(), false);
  for (std::size_t i = 0; i < file->records.size(); ++i) {
    for (std::size_t j = i + 1; j < file->records.size(); ++j) {
      const file_record& a = file->records[i];
      const file_record& b = file->records[j];
      if (a.type != record_type::build || b.type != record_type::build || a.any != b.any) continue;
      if (!a.any && a.timestamp != b.timestamp) continue;
      char stamp[16];
      std::snprintf(stamp, sizeof stamp, "%08x", static_cast<unsigned>(a.timestamp));
      const std::string which = a.any ? std::string("any time stamp") : std::string("time stamp ") + stamp;
      file->refusals.push_back({b.line, "build", "a second record for " + which + " (the other is at line " +
                                                     std::to_string(a.line) + "); both are refused"});
      twin[i] = twin[j] = true;
    }
  }
  std::vector<file_record> kept;
  for (std::size_t i = 0; i < file->records.size(); ++i) {
    if (!twin[i]) kept.push_back(std::move(file->records[i]));
  }
  file->records = std::move(kept);
}

}  // namespace

records_file parse_records_file(std::string_view text) {
  parser p;
  if (text.size() > records_file_max_bytes) {
    p.refuse(0, "", "larger than " + std::to_string(records_file_max_bytes) + " bytes; not read");
    return p.out;
  }
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Lines are split on \n only. A last line without \n is still read, and a text ending in \n
    // adds no empty line, because at then equals the size.
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    std::string_view line = text.substr(at, end - at);
    // Overlong lines are never parsed: outside a record they are refused, in a record they break
    // it, and in a broken record they are passed over.
    if (line.size() > records_line_max) {
      const std::string reason = "the line is longer than " + std::to_string(records_line_max) + " characters";
      if (!p.open) p.refuse(number, "line", reason);
      else if (!p.broken) p.fail(number, type_word(p.current.type), reason);
    } else {
      p.line(number, line);
    }
    at = end + 1;
  }
  // A record still open at the end of the text is refused for lacking "end"; close is not called,
  // so it never reaches records.
  if (p.open) {
    if (!p.broken) p.fail(number, type_word(p.current.type), "the record \"" + p.current.name + "\" has no \"end\"");
    p.open = false;
  }
  // Twins are removed only after every record is read, since a twin may come anywhere later in the
  // file.
  refuse_twins(&p.out);
  return p.out;
}

std::string refusal_text(const char* file, const record_refusal& refusal) {
  if (refusal.line == 0) return std::string(file) + ": " + refusal.reason;
  return std::string(file) + ":" + std::to_string(refusal.line) + ": " + refusal.entry + ": " + refusal.reason;
}

std::string entry_line(const char* name, const entry_rule& rule) {
  char head[96];
  if (!rule.by_signature) {
    // The rva is written as hex without a prefix, which is how parse_hex32 reads it back.
    std::snprintf(head, sizeof head, "%s rva %x", name, static_cast<unsigned>(rule.rva));
    return head;
  }
  std::snprintf(head, sizeof head, "%s sig %u %s ", name, static_cast<unsigned>(rule.offset),
                rule.read == read_kind::match ? "match" : "rel32");
  return head + pattern_text(rule.pattern);
}

}  // namespace quellix
