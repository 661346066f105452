/*
 * Turns parsed records into relative addresses in a loaded image. Each entry's address is either
 * given or found by searching its signature in the executable sections, optionally followed
 * through a 32-bit relative operand, and is then checked against the section it lands in for its
 * kind. resolve_record searches all of a record's signatures in one pass per section, then
 * resolves the entries in order and stops at the first refusal; resolve_entry does the same for a
 * single entry. Counting stops at two matches, which is enough to tell a unique match from an
 * ambiguous one.
 */
#include "records/resolve.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quellix {
namespace {

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string section_name(const pe_section& s) { return s.name[0] ? std::string(s.name) : std::string("(unnamed)"); }

}  // namespace

// Only executable sections are searched. Each gets the remaining limit, so the total never exceeds
// limit, and *first comes from the first section that matches, as its rva plus the position within
// it.
std::size_t find_in_code(const image_view& image, const byte_pattern& pattern, std::size_t limit, std::uint32_t* first) {
  std::size_t found = 0;
  for (const pe_section& s : image.headers.sections) {
    if (!(s.characteristics & section_executable) || found >= limit) continue;
    std::size_t at = 0;
    const std::size_t n = find_pattern(image.base + s.rva, s.size, pattern, limit - found, &at);
    if (n && found == 0 && first) *first = s.rva + static_cast<std::uint32_t>(at);
    found += n;
  }
  return found;
}

std::string check_address(const pe_headers& headers, std::uint32_t rva, const record_entry& entry) {
  // The 64-bit sum keeps rva + width from wrapping; section_at then requires the whole width to
  // lie inside one section.
  if (std::uint64_t{rva} + entry.width > headers.size_of_image) {
    return hex(rva) + " lies outside the image (" + hex(headers.size_of_image) + " bytes)";
  }
  const pe_section* s = section_at(headers, rva, entry.width);
  if (!s) return hex(rva) + " lies in no section of the image";
  const bool executable = s->characteristics & section_executable;
  const bool writable = s->characteristics & section_writable;
  switch (entry.kind) {
    case entry_kind::function:
    case entry_kind::code:
      if (!executable) return hex(rva) + " lies in " + section_name(*s) + ", which is not executable: no code there";
      break;
    case entry_kind::variable:
      if (executable) return hex(rva) + " lies in " + section_name(*s) + ", which is code: no variable there";
      if (!writable) return hex(rva) + " lies in " + section_name(*s) + ", which is read-only: no variable there";
      break;
    case entry_kind::data:
      if (executable) return hex(rva) + " lies in " + section_name(*s) + ", which is code: no data there";
      break;
  }
  return "";
}

namespace {

// The address an entry gives, from where its signature matched (`matches` places counted up to
// two, the first at `at`), checked against its section.
bool resolve_found(const image_view& image, const entry_rule& rule, const record_entry& entry, std::size_t matches, std::uint32_t at,
                   std::uint32_t* rva, std::string* reason) {
  // An rva entry keeps its given address and ignores the search counts, but it still passes
  // through check_address.
  std::uint64_t address = rule.rva;
  if (rule.by_signature) {
    if (matches == 0) {
      *reason = "the signature matches nothing in the code";
      return false;
    }
    if (matches > 1) {
      *reason = "the signature matches more than one place in the code";
      return false;
    }
    // The match position plus the offset is the address for a match read, or the operand's
    // position for rel32. E.g. a match at 0x1000 with offset 3 and operand 0x20 gives 0x1003 + 4 +
    // 0x20 = 0x1027.
    address = std::uint64_t{at} + rule.offset;
    if (rule.read == read_kind::rel32) {
      std::int32_t operand = 0;
      std::memcpy(&operand, image.base + at + rule.offset, 4);
      const std::int64_t target = static_cast<std::int64_t>(address) + 4 + operand;
      // A negative operand can lead before the image; such a target, or one at or past
      // size_of_image, is refused before being cut to 32 bits.
      if (target < 0 || target >= static_cast<std::int64_t>(image.headers.size_of_image)) {
        *reason = "the operand at " + hex(address) + " leads outside the image";
        return false;
      }
      address = static_cast<std::uint64_t>(target);
    }
  }
  *reason = check_address(image.headers, static_cast<std::uint32_t>(address), entry);
  if (!reason->empty()) return false;
  *rva = static_cast<std::uint32_t>(address);
  return true;
}

// Every signature of a record searched in one pass over each executable section: its matches,
// counted up to two, and the first one's relative address.
std::vector<pattern_hits> find_record_in_code(const image_view& image, const file_record& record) {
  std::vector<const byte_pattern*> patterns;
  for (const entry_rule& rule : record.entries) {
    if (rule.by_signature) patterns.push_back(&rule.pattern);
  }
  // There is one slot per signature, in entry order; rva entries get none.
  std::vector<pattern_hits> found(patterns.size());
  for (const pe_section& s : image.headers.sections) {
    if (!(s.characteristics & section_executable) || patterns.empty()) continue;
    const std::vector<pattern_hits> here = find_patterns(image.base + s.rva, s.size, patterns, 2);
    for (std::size_t i = 0; i < found.size(); ++i) {
      // The first match is turned from a section offset into a relative address. Counts summed
      // across sections are capped at two, all that resolve_found distinguishes.
      if (here[i].count && found[i].count == 0) found[i].first = s.rva + here[i].first;
      found[i].count = std::min<std::size_t>(2, found[i].count + here[i].count);
    }
  }
  return found;
}

// Each entry of a record resolved against the one pass's findings; the first refusal otherwise.
bool resolve_record(const image_view& image, const file_record& record, const record_entry* entries, std::uint32_t* out,
                    record_refusal* refusal) {
  const std::vector<pattern_hits> found = find_record_in_code(image, record);
  std::size_t next = 0;
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    const entry_rule& rule = record.entries[i];
    // next advances only for signature entries, keeping found aligned with the entries.
    const pattern_hits hits = rule.by_signature ? found[next++] : pattern_hits{};
    std::string reason;
    if (!resolve_found(image, rule, entries[i], hits.count, static_cast<std::uint32_t>(hits.first), &out[i], &reason)) {
      *refusal = {rule.line, entries[i].name, reason + "; the record \"" + record.name + "\" is refused",
                  record.type == record_type::simulation};
      return false;
    }
  }
  return true;
}

}  // namespace

bool resolve_entry(const image_view& image, const entry_rule& rule, const record_entry& entry, std::uint32_t* rva,
                   std::string* reason) {
  std::uint32_t at = 0;
  const std::size_t matches = rule.by_signature ? find_in_code(image, rule.pattern, 2, &at) : 0;
  return resolve_found(image, rule, entry, matches, at, rva, reason);
}

bool resolve_build_record(const image_view& image, const file_record& record, build_record* out, record_refusal* refusal) {
  std::uint32_t at[build_entry_count] = {};
  if (!resolve_record(image, record, build_entries, at, refusal)) return false;
  build_record result{};
  // A record for any time stamp takes the running image's own stamp.
  result.timestamp = record.any ? image.headers.timestamp : record.timestamp;
  for (int i = 0; i < build_entry_count; ++i) build_entry_field(result, i) = at[i];
  *out = result;
  return true;
}

bool resolve_simulation_record(const image_view& image, const file_record& record, simulation_offsets* out,
                               record_refusal* refusal) {
  simulation_offsets result{};
  // *out is assigned only when every entry resolved, so a refused record leaves it unchanged.
  if (!resolve_record(image, record, simulation_entries, result.at, refusal)) return false;
  *out = result;
  return true;
}

std::string check_build_record(const pe_headers& headers, const build_record& record) {
  for (int i = 0; i < build_entry_count; ++i) {
    const std::string reason = check_address(headers, build_entry_value(record, i), build_entries[i]);
    if (!reason.empty()) return std::string(build_entries[i].name) + ": " + reason;
  }
  return "";
}

}  // namespace quellix
