// Where the directory index lies: the offset rules of each version and flag, read from a file
// held in memory and from the file on disk, which must agree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "registry/container_file.h"
#include "registry/toc_header.h"
#include "tests/registry/temp_folder.h"
#include "tests/registry/utoc_writer.h"
#include "tests/registry/walk_log.h"

namespace quellix {
namespace {

using test::utoc_fields;

utoc_fields arena_container() { return test::container_with({"Maps/Test/Arena.umap"}); }

// One row of the table: a label shown through SCOPED_TRACE when a check fails, the container
// fields to encode, and the layout that locate_directory_index must report for them.
struct layout_case {
  const char* what;
  utoc_fields toc;
  toc_layout expected;
};

std::vector<layout_case> layout_cases() {
  std::vector<layout_case> cases;
  // Each case starts from a fresh single-file container, so a case differs from the default only
  // in what its `change` sets.
  auto add = [&](const char* what, toc_layout expected, auto change) {
    utoc_fields toc = arena_container();
    change(toc);
    cases.push_back({what, toc, expected});
  };
  add("version 5: seeds and chunks both present", toc_layout::indexed, [](utoc_fields&) {});
  add("version 4: seeds present, chunk count ignored", toc_layout::indexed, [](utoc_fields& t) {
    t.version = 4;
    t.chunks_without_perfect_hash_count = 1000;
  });
  add("version 3: both counts ignored", toc_layout::indexed, [](utoc_fields& t) {
    t.version = 3;
    t.perfect_hash_seed_count = 777;
    t.chunks_without_perfect_hash_count = 999;
  });
  add("larger header size", toc_layout::indexed, [](utoc_fields& t) { t.header_size = 200; });
  add("signed: the signature block is stepped over", toc_layout::indexed, [](utoc_fields& t) {
    // Flags 8 and 4 mark the container as indexed and signed. The index then lies behind a
    // signature block of 4 + 2*32 + 20*5 = 168 bytes, after 170 bytes of sections, so at 144 + 170
    // + 168 = 482.
    t.container_flags = 8 | 4;
    t.signature_hash_size = 32;
    t.compressed_block_count = 5;
  });
  add("encrypted", toc_layout::not_walked, [](utoc_fields& t) { t.container_flags = 8 | 2; });
  add("not indexed", toc_layout::not_walked, [](utoc_fields& t) { t.container_flags = 0; });
  add("index size 0", toc_layout::not_walked, [](utoc_fields& t) { t.directory_index_size = 0; });
  add("index one byte past the end of the file", toc_layout::not_walked, [](utoc_fields& t) {
    // The header claims one byte more than the file holds after the index's start.
    t.directory_index_size = std::uint32_t(t.directory_index.size() + 1);
  });
  add("an index of nearly 4 GiB in a small file", toc_layout::not_walked,
      [](utoc_fields& t) { t.directory_index_size = 0xFFFFFFF0u; });
  add("signed, the signature past the end of the file", toc_layout::not_walked, [](utoc_fields& t) {
    t.container_flags = 8 | 4;
    t.entry_count = 1000;
    // The header counts 22 bytes for each of 1000 entries, but the file holds 1000 fewer bytes of
    // sections than that count implies. The signature position the header gives therefore lies
    // past the file's end.
    t.sections_bytes = t.natural_sections_bytes() - 1000;
  });
  add("bytes after the index", toc_layout::indexed, [](utoc_fields& t) { t.trailing_bytes = 100; });
  add("offset beyond 4 GiB that would wrap to a sane 32-bit offset", toc_layout::not_walked,
      [](utoc_fields& t) {
        // 0x10000 blocks of 0x10000 bytes make 2^32 bytes of sections that the file does not hold.
        // The header's index offset is 144 + 2^32 + 110. Cut to 32 bits, that is 254, exactly
        // where the index really lies, so only a 64-bit sum rejects it.
        t.compressed_block_count = 0x10000;
        t.compressed_block_entry_size = 0x10000;
        t.sections_bytes = t.natural_sections_bytes() - (std::uint64_t(1) << 32);
      });
  add("sections overflowing 64 bits", toc_layout::overflow, [](utoc_fields& t) {
    // Two products of nearly 2^64 each: their sum leaves 64 bits. Setting sections_bytes to 0
    // keeps the encoded file small, since the writer's own sum would wrap.
    t.compressed_block_count = 0xFFFFFFFF;
    t.compressed_block_entry_size = 0xFFFFFFFF;
    t.compression_method_count = 0xFFFFFFFF;
    t.compression_method_name_length = 0xFFFFFFFF;
    t.sections_bytes = 0;
  });
  // Only the last of the 16 magic bytes differs from the default.
  add("wrong magic", toc_layout::bad_magic, [](utoc_fields& t) { t.magic = "-==--==--==--==+"; });
  return cases;
}

TEST(TocLayout, EachOffsetRuleFindsTheIndexOrSkips) {
  for (const layout_case& c : layout_cases()) {
    SCOPED_TRACE(c.what);
    test::bytes file = c.toc.encode();
    toc_index_location where = locate_directory_index(file.data(), file.size());
    EXPECT_EQ(where.layout, c.expected);
    if (c.expected == toc_layout::indexed) {
      // For a readable layout, the offset must match the writer's own computation, and a full scan
      // must reach the one path in the index.
      EXPECT_EQ(where.offset, c.toc.index_offset());
      test::walk_log log;
      EXPECT_EQ(scan_container_bytes(file.data(), file.size(), u"", test::walk_log::record, &log), container_scan::walked);
      EXPECT_EQ(log.readable_paths(), std::vector<std::string>{"Maps/Test/Arena.umap"});
    }
  }
}

TEST(TocLayout, ShorterThanTheHeaderIsTooSmall) {
  test::bytes file = arena_container().encode();
  // 143 is one byte short of the 144-byte header.
  EXPECT_EQ(locate_directory_index(file.data(), 143).layout, toc_layout::too_small);
  EXPECT_EQ(scan_container_bytes(file.data(), 143, u"", test::walk_log::record, nullptr), container_scan::too_small);
}

TEST(TocLayout, SignedWithoutRoomForTheHashSizeKeepsTheOffset) {
  // The signed flag is set but the file ends less than 4 bytes after the sections: the offset
  // is not moved, and a 2-byte index there is taken as it lies.
  utoc_fields toc = arena_container();
  toc.directory_index = {0x11, 0x22};
  test::bytes file = toc.encode();
  // Byte 80 is the flags byte of the header. Setting it after encoding leaves out the signature
  // block that encode would write, so only the 2-byte index follows the sections.
  file[80] = 8 | 4;
  toc_index_location where = locate_directory_index(file.data(), file.size());
  ASSERT_EQ(where.layout, toc_layout::indexed);
  EXPECT_EQ(where.offset, file.size() - 2);
  // The offset is kept, but the two bytes 0x11 0x22 do not form a readable index.
  EXPECT_EQ(scan_container_bytes(file.data(), file.size(), u"", test::walk_log::record, nullptr),
            container_scan::damaged_index);
}

using ContainerFile = test::TempFolder;

TEST_F(ContainerFile, ReadingPiecesEqualsReadingTheWholeFile) {
  for (const layout_case& c : layout_cases()) {
    SCOPED_TRACE(c.what);
    std::string p = path("c.utoc");
    ASSERT_TRUE(c.toc.write(p));
    test::bytes file = c.toc.encode();
    test::walk_log from_file, from_bytes;
    // Each case must give the same outcome and the same paths whether the scan reads the file on
    // disk or an in-memory copy.
    container_scan a = scan_container_file(p.c_str(), u"", test::walk_log::record, &from_file);
    container_scan b = scan_container_bytes(file.data(), file.size(), u"", test::walk_log::record, &from_bytes);
    EXPECT_EQ(a, b);
    EXPECT_EQ(from_file.paths, from_bytes.paths);
    // With a block already large enough, as a scan thread holds one from its earlier
    // containers, the file's size is not asked unless a read meets the end: the same outcomes.
    container_scratch held;
    // A 1 MiB index buffer is larger than any index these cases write.
    held.index.resize(1 << 20);
    test::walk_log from_held;
    EXPECT_EQ(scan_container_file(p.c_str(), u"", test::walk_log::record, &from_held, held), b);
    EXPECT_EQ(from_held.paths, from_bytes.paths);
  }
}

TEST_F(ContainerFile, MissingOrShortFilesAreSkipped) {
  EXPECT_EQ(scan_container_file(path("absent.utoc").c_str(), u"", test::walk_log::record, nullptr),
            container_scan::unopened);
  std::FILE* f = std::fopen(path("short.utoc").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Only the 16 magic bytes are written, far short of a header.
  std::fputs("-==--==--==--==-", f);
  std::fclose(f);
  EXPECT_EQ(scan_container_file(path("short.utoc").c_str(), u"", test::walk_log::record, nullptr),
            container_scan::too_small);
}

TEST_F(ContainerFile, IndexBeyondFourGibibytesIsFound) {
  // A sparse file: 5 GiB of entry records that are never read, then the index.
  utoc_fields toc = arena_container();
  // At 22 bytes per entry record, (5 << 30) / 22 = 244032232 entries put about 5 GiB of sections
  // before the signature and index.
  toc.entry_count = std::uint32_t((std::uint64_t(5) << 30) / 22);
  std::string p = path("big.utoc");
  ASSERT_TRUE(toc.write(p, /*sparse=*/true));
  // The sparse write must still give a file longer than 4 GiB, or the test would not exercise
  // offsets beyond 32 bits.
  ASSERT_GT(std::filesystem::file_size(p), std::uint64_t(1) << 32);
  test::walk_log log;
  EXPECT_EQ(scan_container_file(p.c_str(), u"", test::walk_log::record, &log), container_scan::walked);
  EXPECT_EQ(log.readable_paths(), std::vector<std::string>{"Maps/Test/Arena.umap"});
}

}  // namespace
}  // namespace quellix
