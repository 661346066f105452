/*
 * Tests byte-pattern parsing and search, PE header checks, records-file parsing and the resolving
 * of record entries against a hand-built image. fake_image writes just enough PE headers for
 * read_pe_headers to accept. laid_out adds code whose signatures each match once, so the good
 * record resolves to known addresses. The refusal tests change one line of that record and expect
 * the refusal to carry the line, the entry name and part of the reason. Records that parse are
 * refused when resolved; the others are refused while parsing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/record_file.h"
#include "records/resolve.h"

namespace quellix {
namespace {

// A small image as the loader lays one out: headers, code at 0x1000, read-only data at 0x5000,
// writable data at 0x6000.
struct fake_image {
  // 0x8000 bytes, the same as the image size written into the optional header, so every section
  // lies inside the buffer.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x8000, 0);
  image_view view{};

  fake_image() {
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    // DOS header: MZ, and at 0x3C the offset 0x80 of the PE signature. The file header follows:
    // machine 0x8664 (x64), three sections, time stamp 0x12345678 as good_record names it, and a
    // 240-byte optional header.
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put32(0x3C, 0x80);
    std::memcpy(&bytes[0x80], "PE\0\0", 4);
    put16(0x84, 0x8664);
    put16(0x86, 3);
    put32(0x88, 0x12345678);
    put16(0x94, 240);
    put16(0x98, 0x20B);
    // The optional header's magic 0x20B marks PE32+; at +56 sits the image size, at +60 the header
    // size.
    put32(0x98 + 56, 0x8000);
    put32(0x98 + 60, 0x400);
    // Flags: .text is code, execute and read; .rdata is initialized data, read only; .data is
    // initialized data, read and write. The resolve tests rely on these to tell code, read-only
    // and writable places apart.
    struct { const char* name; std::uint32_t rva, size, flags; } sections[] = {
        {".text", 0x1000, 0x4000, 0x60000020},
        {".rdata", 0x5000, 0x1000, 0x40000040},
        {".data", 0x6000, 0x2000, 0xC0000040},
    };
    // The section table follows the optional header at 0x188. Each 40-byte header holds the name,
    // then the virtual size at +8, the virtual address at +12 and the flags at +36.
    std::size_t at = 0x98 + 240;
    for (auto& s : sections) {
      std::memcpy(&bytes[at], s.name, std::strlen(s.name));
      put32(at + 8, s.size);
      put32(at + 12, s.rva);
      put32(at + 36, s.flags);
      at += 40;
    }
    std::string reason;
    // Runs on every construction, so a header layout that stops parsing fails each test that
    // builds an image.
    EXPECT_TRUE(read_pe_headers(bytes.data(), bytes.size(), &view.headers, &reason)) << reason;
    view.base = bytes.data();
  }

  void code(std::uint32_t rva, std::vector<std::uint8_t> b) { std::memcpy(&bytes[rva], b.data(), b.size()); }
  // A 32-bit relative operand at `rva` that reaches `target`.
  void rel32(std::uint32_t rva, std::uint32_t target) {
    // The displacement counts from the end of the 4-byte operand: rel32(0x2101, 0x1700) stores
    // 0x1700 - 0x2105 = -0xA05.
    const std::int32_t d = static_cast<std::int32_t>(target) - static_cast<std::int32_t>(rva + 4);
    std::memcpy(&bytes[rva], &d, 4);
  }
};

byte_pattern pattern(const char* text) {
  byte_pattern p;
  std::string reason;
  EXPECT_TRUE(parse_pattern(text, &p, &reason)) << text << ": " << reason;
  return p;
}

TEST(Patterns, ParseAndPrint) {
  struct {
    const char* text;
    const char* printed;  // null: refused
  } cases[] = {
      {"48 8b 05 ?? ?? ?? ?? c3", "48 8B 05 ?? ?? ?? ?? C3"},
      {"  E8\t?? 00  ", "E8 ?? 00"},
      {"?? ?? ??", nullptr},
      {"", nullptr},
      {"48 8", nullptr},
      {"488B", nullptr},
      {"4G", nullptr},
      {"? ?", nullptr},
  };
  // Refused: all wildcards, empty text, a lone hex digit, two bytes with no space, a non-hex digit
  // and single question marks. Accepted text prints in uppercase with single spaces.
  for (auto& c : cases) {
    byte_pattern p;
    std::string reason;
    const bool ok = parse_pattern(c.text, &p, &reason);
    EXPECT_EQ(ok, c.printed != nullptr) << c.text << ": " << reason;
    if (ok && c.printed) {
      EXPECT_EQ(pattern_text(p), c.printed);
    }
    if (!ok) {
      EXPECT_FALSE(reason.empty());
    }
  }
  std::string long_text;
  // pattern_max_bytes + 1 bytes, one more than is allowed.
  for (std::size_t i = 0; i <= pattern_max_bytes; ++i) long_text += "90 ";
  byte_pattern p;
  std::string reason;
  EXPECT_FALSE(parse_pattern(long_text, &p, &reason));
}

// Every place the pattern fits is found, at the edges of the data too, and no place where only
// part of it fits.
TEST(Patterns, FoundWhereverTheyFit) {
  const std::vector<std::uint8_t> data = {0xE8, 1, 2, 3, 4, 0x90, 0xE8, 9, 9, 9, 9, 0x90, 0xE8, 5};
  struct {
    const char* pattern;
    std::size_t count;
    std::size_t first;
  } cases[] = {
      {"E8 ?? ?? ?? ?? 90", 2, 0}, {"E8 09", 1, 6}, {"90 E8 05", 1, 11}, {"E8 05 ??", 0, 0},
      {"?? E8", 2, 5},             {"E8", 3, 0},    {"01 02 03 04 90 E8 09", 1, 1},
  };
  for (auto& c : cases) {
    // 99 is no valid position here; first is checked only when a hit is expected.
    std::size_t first = 99;
    EXPECT_EQ(find_pattern(data.data(), data.size(), pattern(c.pattern), 10, &first), c.count) << c.pattern;
    if (c.count) {
      EXPECT_EQ(first, c.first) << c.pattern;
    }
  }
  // With a limit of 2, the three E8 places count as 2, and a null first is accepted.
  EXPECT_EQ(find_pattern(data.data(), data.size(), pattern("E8"), 2, nullptr), 2u) << "counting stops at the limit";
  // All of them in one pass: the same answers.
  std::vector<byte_pattern> all;
  for (auto& c : cases) all.push_back(pattern(c.pattern));
  // The extra "E8 09" repeats cases[1], so two patterns share a first byte and both must still be
  // counted.
  all.push_back(pattern("E8 09"));
  std::vector<const byte_pattern*> each;
  for (const byte_pattern& p : all) each.push_back(&p);
  const std::vector<pattern_hits> hits = find_patterns(data.data(), data.size(), each, 10);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(hits[i].count, cases[i].count) << cases[i].pattern;
    if (cases[i].count) {
      EXPECT_EQ(hits[i].first, cases[i].first) << cases[i].pattern;
    }
  }
  EXPECT_EQ(hits.back().count, 1u) << "two patterns with one anchor";
  // each[1] is "E8 09" and each[5] is "E8"; with limit 2, E8 stops at 2.
  EXPECT_EQ(find_patterns(data.data(), data.size(), {each[1], each[5]}, 2)[1].count, 2u) << "counting stops at the limit";
}

TEST(PeHeaders, RefusedWhenTheyAreNotThoseOfAnImage) {
  fake_image image;
  struct {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  } cases[] = {{"MZ", 0, 'X'}, {"PE", 0x81, 'X'}, {"machine", 0x84, 0x4C}, {"PE32+", 0x99, 0x01}, {"sections", 0x86, 0}};
  // Each case breaks one byte of a fresh image: X into MZ or into PE, machine byte 0x4C giving
  // 0x864C, optional magic high byte 0x01 giving 0x10B instead of 0x20B, or a section count of
  // zero.
  for (auto& c : cases) {
    fake_image broken;
    broken.bytes[c.at] = c.value;
    pe_headers headers;
    std::string reason;
    EXPECT_FALSE(read_pe_headers(broken.bytes.data(), broken.bytes.size(), &headers, &reason)) << c.what;
    EXPECT_FALSE(reason.empty());
  }
  pe_headers headers;
  std::string reason;
  // 0x100 bytes stop before the section table at 0x188, while the headers before it are intact.
  EXPECT_FALSE(read_pe_headers(image.bytes.data(), 0x100, &headers, &reason)) << "a section table cut short";
}

// Eleven entries that resolve in fake_image: functions in .text found by signature or given,
// variables reached by RIP-relative loads.
std::string good_record(const char* stamp = "12345678") {
  // On a sig line, the number is the offset in the matched bytes where the read starts. match
  // takes that address; rel32 follows the displacement found there, as laid_out and the expected
  // addresses show. The two delegate signatures differ only in their last byte.
  return std::string("# a record\nbuild ") + stamp + " Patched build\n"
         "module_manager_get sig 0 match 48 83 EC 48 E8 ?? ?? ?? ?? 48 83 C4 48 C3\n"
         "module_find rva 1100\n"
         "name_prepare rva 1200\n"
         "name_make sig 1 rel32 E8 ?? ?? ?? ?? 5B 5D\n"
         "mount_pak_delegate sig 3 rel32 48 8B 05 ?? ?? ?? ?? 48 85 C0 74 10\n"
         "mount_pak_handler rva 1300\n"
         "unmount_pak_delegate sig 3 rel32 48 8B 05 ?? ?? ?? ?? 48 85 C0 74 0A\n"
         "unmount_pak_handler rva 1400\n"
         "global_allocator rva 6100\n"
         "frontend_levels_get rva 1500\n"
         "frontend_levels_add_row rva 1600\n"
         "end\n";
}

fake_image laid_out() {
  fake_image image;
  // The signatures land at 0x2000, 0x2100, 0x2200 and 0x2300, each matching only there. The rel32
  // operands lead to 0x1700 in .text and to 0x6000 and 0x6008 in .data.
  image.code(0x2000, {0x48, 0x83, 0xEC, 0x48, 0xE8, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x48, 0xC3});
  image.code(0x2100, {0xE8, 0, 0, 0, 0, 0x5B, 0x5D});
  image.rel32(0x2101, 0x1700);
  image.code(0x2200, {0x48, 0x8B, 0x05, 0, 0, 0, 0, 0x48, 0x85, 0xC0, 0x74, 0x10});
  image.rel32(0x2203, 0x6000);
  image.code(0x2300, {0x48, 0x8B, 0x05, 0, 0, 0, 0, 0x48, 0x85, 0xC0, 0x74, 0x0A});
  image.rel32(0x2303, 0x6008);
  return image;
}

TEST(RecordsFile, AGoodRecordResolvesEveryEntry) {
  const records_file file = parse_records_file(good_record());
  ASSERT_TRUE(file.refusals.empty()) << refusal_text("f", file.refusals[0]);
  ASSERT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.records[0].name, "Patched build");
  EXPECT_EQ(file.records[0].timestamp, 0x12345678u);
  EXPECT_EQ(file.records[0].line, 2);
  fake_image image = laid_out();
  build_record record{};
  record_refusal refusal{};
  ASSERT_TRUE(resolve_build_record(image.view, file.records[0], &record, &refusal)) << refusal_text("f", refusal);
  EXPECT_EQ(record.module_manager_get, 0x2000u);
  // The match at 0x2100 plus offset 1 reads the displacement at 0x2101, which rel32 set to reach
  // 0x1700.
  EXPECT_EQ(record.name_make, 0x1700u);
  EXPECT_EQ(record.mount_pak_delegate, 0x6000u);
  EXPECT_EQ(record.unmount_pak_delegate, 0x6008u);
  EXPECT_EQ(record.module_find, 0x1100u);
}

// Each bad record is refused with its line and entry, and nothing of it is used.
TEST(RecordsFile, BadRecordsAreRefusedWithLineAndEntry) {
  // Only the first occurrence is replaced; a from that is absent marks the test failed.
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct {
    const char* what;
    std::string text;
    // Lines of the good record: 2 build, 3 module_manager_get, and so on through 13
    // frontend_levels_add_row and 14 end. Removing a line moves the ones after it up, so entry
    // missing and no end are both at 13.
    int line;
    const char* entry;
    const char* reason;  // a part of the reason
    bool parses;         // refused only when resolved against the image
  } cases[] = {
      {"no match", replace(good_record(), "48 83 C4 48 C3", "48 83 C4 48 C2"), 3, "module_manager_get", "matches nothing", true},
      {"two matches", replace(good_record(), "74 10", "??"), 7, "mount_pak_delegate", "more than one place", true},
      {"function in data", replace(good_record(), "module_find rva 1100", "module_find rva 6010"), 4, "module_find",
       "not executable", true},
      {"function in read-only data", replace(good_record(), "name_prepare rva 1200", "name_prepare rva 5010"), 5,
       "name_prepare", "not executable", true},
      {"variable in code", replace(good_record(), "global_allocator rva 6100", "global_allocator rva 1800"), 11,
       "global_allocator", "which is code", true},
      {"variable read-only", replace(good_record(), "global_allocator rva 6100", "global_allocator rva 5800"), 11,
       "global_allocator", "read-only", true},
      {"outside the image", replace(good_record(), "frontend_levels_get rva 1500", "frontend_levels_get rva 9000"), 12,
       "frontend_levels_get", "outside the image", true},
      {"operand leads outside", replace(good_record(), "name_make sig 1 rel32", "name_make sig 0 rel32"), 6, "name_make",
       "outside the image", true},
      {"malformed line", replace(good_record(), "name_prepare rva 1200", "name_prepare rva"), 5, "name_prepare", "rva", false},
      {"bad hex", replace(good_record(), "E8 ?? ?? ?? ?? 5B", "E8 ?? ?? ?? ? 5B"), 6, "name_make", "two hex digits", false},
      {"unknown read", replace(good_record(), "3 rel32 48 8B 05 ?? ?? ?? ?? 48 85 C0 74 10", "3 deref 48 8B 05"), 7,
       "mount_pak_delegate", "match\" or \"rel32", false},
      {"operand beyond", replace(good_record(), "name_make sig 1 rel32 E8 ?? ?? ?? ?? 5B 5D", "name_make sig 4 rel32 E8 ?? ?? ?? ??"),
       6, "name_make", "beyond the signature", false},
      {"unknown entry", replace(good_record(), "module_find rva", "module_found rva"), 4, "module_found", "no such entry", false},
      {"entry twice", replace(good_record(), "name_prepare rva 1200", "module_find rva 1200"), 5, "module_find", "twice", false},
      {"entry missing", replace(good_record(), "name_prepare rva 1200\n", ""), 13, "name_prepare", "does not give", false},
      {"no end", replace(good_record(), "end\n", ""), 13, "build", "no \"end\"", false},
      {"bad stamp", good_record("1234567"), 2, "build", "8 hex digits", false},
      {"no name", replace(good_record(), " Patched build", ""), 2, "build", "name", false},
      {"control character", replace(good_record(), "Patched", "Pat\x01hed"), 2, "build", "printable", false},
      {"two records, one stamp", good_record() + good_record(), 16, "build", "a second record for time stamp 12345678", false},
      {"line outside a record", "module_find rva 1100\n" + good_record(), 1, "module_find", "outside a record", false},
  };
  for (auto& c : cases) {
    const records_file file = parse_records_file(c.text);
    // For a case that only parses, the refusal checked is the last one parsing gave. A record that
    // parses is resolved instead, and parsing must then have given no refusal.
    const record_refusal* refusal = file.refusals.empty() ? nullptr : &file.refusals.back();
    record_refusal resolved{};
    if (c.parses) {
      ASSERT_EQ(file.records.size(), 1u) << c.what;
      fake_image image = laid_out();
      build_record record{};
      EXPECT_FALSE(resolve_build_record(image.view, file.records[0], &record, &resolved)) << c.what;
      refusal = &resolved;
    } else if (!c.parses && c.line > 1) {
      EXPECT_TRUE(file.records.empty()) << c.what;
    }
    ASSERT_NE(refusal, nullptr) << c.what;
    EXPECT_EQ(refusal->line, c.line) << c.what << ": " << refusal_text("f", *refusal);
    EXPECT_EQ(file.refusals.size(), c.parses ? 0u : 1u) << c.what;
    EXPECT_EQ(refusal->entry, c.entry) << c.what << ": " << refusal_text("f", *refusal);
    EXPECT_NE(refusal->reason.find(c.reason), std::string::npos) << c.what << ": " << refusal_text("f", *refusal);
  }
}

TEST(RecordsFile, TwoAnyRecordsAreBothRefusedAndOthersKept) {
  // Both "any" records are refused by a single refusal at the second one's build line, 16. The
  // record with a real stamp is kept.
  const records_file file = parse_records_file(good_record("any") + good_record("any") + good_record("0badf00d"));
  ASSERT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.records[0].timestamp, 0x0badf00du);
  ASSERT_EQ(file.refusals.size(), 1u);
  EXPECT_EQ(refusal_text("quellix_builds.txt", file.refusals[0]),
            "quellix_builds.txt:16: build: a second record for any time stamp (the other is at line 2); both are refused");
}

// The executable's side and the simulation's each report the refusals of their own records.
TEST(RecordsFile, RefusalsSayWhetherTheyConcernASimulationRecord) {
  const std::string simulation = "simulation Moved\nswitch_site_0 rva 1000\nend\n";
  const records_file file = parse_records_file(simulation + "stray\n" + good_record("1234567"));
  ASSERT_EQ(file.refusals.size(), 3u);
  EXPECT_EQ(file.refusals[0].entry, "switch_site_1");  // the first entry it does not give
  EXPECT_TRUE(file.refusals[0].simulation);
  // The stray line lies outside any record, so its refusal is not the simulation's.
  EXPECT_EQ(file.refusals[1].line, 4);
  EXPECT_FALSE(file.refusals[1].simulation);
  EXPECT_EQ(file.refusals[2].entry, "build");
  EXPECT_FALSE(file.refusals[2].simulation);
}

// What the file may not be: too large, too long a line, too many records.
TEST(RecordsFile, SizesAreBounded) {
  // One byte over the file limit gives a single refusal.
  EXPECT_EQ(parse_records_file(std::string(records_file_max_bytes + 1, '#')).refusals.size(), 1u);
  const records_file long_line = parse_records_file(std::string(records_line_max + 1, '#') + "\n" + good_record());
  ASSERT_EQ(long_line.refusals.size(), 1u);
  EXPECT_EQ(long_line.refusals[0].line, 1);
  EXPECT_EQ(long_line.records.size(), 1u);
  std::string many;
  // Makes records_max + 1 records with distinct stamps 00000000, 00000001 and so on. records_max
  // of them are kept, and one refusal says "more than".
  for (std::size_t i = 0; i <= records_max; ++i) {
    char stamp[9];
    std::snprintf(stamp, sizeof stamp, "%08zx", i);
    many += good_record(stamp);
  }
  const records_file file = parse_records_file(many);
  EXPECT_EQ(file.records.size(), records_max);
  ASSERT_EQ(file.refusals.size(), 1u);
  EXPECT_NE(file.refusals[0].reason.find("more than"), std::string::npos);
}

// What the tool writes, the parser reads back the same.
TEST(RecordsFile, EntryLinesReadBack) {
  const records_file file = parse_records_file(good_record());
  ASSERT_EQ(file.records.size(), 1u);
  std::string text = "build 12345678 Patched build\n";
  // Rebuilds the record from entry_line output, following build_entries order, the order in which
  // entries are indexed.
  for (int i = 0; i < build_entry_count; ++i) text += entry_line(build_entries[i].name, file.records[0].entries[i]) + "\n";
  text += "end\n";
  const records_file again = parse_records_file(text);
  ASSERT_EQ(again.records.size(), 1u) << (again.refusals.empty() ? "" : refusal_text("f", again.refusals[0]));
  for (int i = 0; i < build_entry_count; ++i) {
    // The fixed name "e" makes the comparison look only at how each entry is written.
    EXPECT_EQ(entry_line("e", again.records[0].entries[i]), entry_line("e", file.records[0].entries[i]));
  }
}

TEST(BuiltInRecords, CheckedAgainstTheSections) {
  fake_image image;
  // With these addresses the check returns an empty message.
  build_record record{0x12345678, "test", 0x1000, 0x1010, 0x1020, 0x1030, 0x6000, 0x1040, 0x6008, 0x1050, 0x6010, 0x1060, 0x1070};
  EXPECT_EQ(check_build_record(image.view.headers, record), "");
  // 0x6100 is inside .data (0x6000 to 0x7fff); the message names the entry, the address and the
  // section.
  record.module_find = 0x6100;
  EXPECT_NE(check_build_record(image.view.headers, record).find("module_find: 0x6100 lies in .data"), std::string::npos);
}

}  // namespace
}  // namespace quellix
