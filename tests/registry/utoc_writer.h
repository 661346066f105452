#pragma once
// Writes .utoc files field by field, so that tests state a container as its fields: header
// fields, the sections before the directory index, and the directory index itself with its
// mount point, directories, files and strings.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quellix::test {

using bytes = std::vector<unsigned char>;

inline void put_u32(bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put_u32_at(bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A serialized string: a signed 32-bit length, then its characters.
struct toc_text {
  bytes encoded;

  // L > 0: one byte a character. `terminated` counts and writes a trailing zero.
  static toc_text narrow(const std::string& s, bool terminated = false) {
    toc_text t;
    if (s.empty() && !terminated) {
      put_u32(t.encoded, 0);
      return t;
    }
    put_u32(t.encoded, static_cast<std::uint32_t>(s.size() + (terminated ? 1 : 0)));
    t.encoded.insert(t.encoded.end(), s.begin(), s.end());
    if (terminated) t.encoded.push_back(0);
    return t;
  }
  // L < 0: UTF-16 code units, little-endian.
  static toc_text wide(const std::u16string& s, bool terminated = false) {
    toc_text t;
    std::size_t n = s.size() + (terminated ? 1 : 0);
    put_u32(t.encoded, static_cast<std::uint32_t>(-static_cast<std::int64_t>(n)));
    for (char16_t c : s) {
      t.encoded.push_back(static_cast<unsigned char>(c & 0xFF));
      t.encoded.push_back(static_cast<unsigned char>(c >> 8));
    }
    if (terminated) t.encoded.insert(t.encoded.end(), {0, 0});
    return t;
  }
  // Any length field with any payload, for damaged strings.
  static toc_text raw(std::int32_t length, const bytes& payload = {}) {
    toc_text t;
    put_u32(t.encoded, static_cast<std::uint32_t>(length));
    t.encoded.insert(t.encoded.end(), payload.begin(), payload.end());
    return t;
  }
};

inline constexpr std::uint32_t none = 0xFFFFFFFFu;

struct toc_directory {
  std::uint32_t name = none;
  std::uint32_t first_child = none;
  std::uint32_t next_sibling = none;
  std::uint32_t first_file = none;
};

struct toc_file {
  std::uint32_t name = none;
  std::uint32_t next_file = none;
  std::uint32_t unused = 0;
};

struct directory_index_fields {
  toc_text mount_point = toc_text::narrow("../../../Meteorite/Content/");
  std::vector<toc_directory> directories;
  std::vector<toc_file> files;
  std::vector<toc_text> strings;
  // Counts as written, when they are to differ from the records that follow.
  std::optional<std::uint32_t> directory_count, file_count, string_count;

  bytes encode() const {
    bytes out = mount_point.encoded;
    put_u32(out, directory_count.value_or(static_cast<std::uint32_t>(directories.size())));
    for (const toc_directory& d : directories) {
      for (std::uint32_t v : {d.name, d.first_child, d.next_sibling, d.first_file}) put_u32(out, v);
    }
    put_u32(out, file_count.value_or(static_cast<std::uint32_t>(files.size())));
    for (const toc_file& f : files) {
      for (std::uint32_t v : {f.name, f.next_file, f.unused}) put_u32(out, v);
    }
    put_u32(out, string_count.value_or(static_cast<std::uint32_t>(strings.size())));
    for (const toc_text& s : strings) out.insert(out.end(), s.encoded.begin(), s.encoded.end());
    return out;
  }

  // Adds a string and gives its index.
  std::uint32_t add_string(toc_text s) {
    strings.push_back(std::move(s));
    return static_cast<std::uint32_t>(strings.size() - 1);
  }
};

// Builds a directory index from plain paths ("Maps/Test/Arena.umap"): directories are made
// as the paths need them, in a tree the walk visits in path order for sorted input.
struct index_from_paths {
  directory_index_fields fields;

  index_from_paths() { fields.directories.push_back({}); }

  void add(const std::string& path) {
    std::uint32_t dir = 0;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
      dir = child(dir, path.substr(start, slash - start));
    }
    std::uint32_t file = static_cast<std::uint32_t>(fields.files.size());
    fields.files.push_back({name(path.substr(start)), none});
    if (last_file_[dir] == none) {
      fields.directories[dir].first_file = file;
    } else {
      fields.files[last_file_[dir]].next_file = file;
    }
    last_file_[dir] = file;
  }

 private:
  std::uint32_t name(const std::string& s) { return fields.add_string(toc_text::narrow(s)); }

  std::uint32_t child(std::uint32_t parent, const std::string& dir_name) {
    std::uint32_t last = none;
    for (std::uint32_t d = fields.directories[parent].first_child; d != none; d = fields.directories[d].next_sibling) {
      if (dir_names_[d] == dir_name) return d;
      last = d;
    }
    std::uint32_t made = static_cast<std::uint32_t>(fields.directories.size());
    fields.directories.push_back({name(dir_name), none, none, none});
    dir_names_.push_back(dir_name);
    last_file_.push_back(none);
    if (last == none) {
      fields.directories[parent].first_child = made;
    } else {
      fields.directories[last].next_sibling = made;
    }
    return made;
  }

  std::vector<std::string> dir_names_ = {""};
  std::vector<std::uint32_t> last_file_ = {none};
};

// The whole .utoc: header fields and the sections the scan steps over, then the index.
struct utoc_fields {
  std::string magic = "-==--==--==--==-";
  std::uint8_t version = 5;
  std::uint32_t header_size = 144;
  std::uint32_t entry_count = 3;
  std::uint32_t compressed_block_count = 2;
  std::uint32_t compressed_block_entry_size = 12;
  std::uint32_t compression_method_count = 1;
  std::uint32_t compression_method_name_length = 32;
  std::uint8_t container_flags = 8;  // indexed
  std::uint32_t perfect_hash_seed_count = 2;
  std::uint32_t chunks_without_perfect_hash_count = 1;
  std::uint32_t signature_hash_size = 20;  // written when the signed flag (4) is set
  bytes directory_index;
  std::optional<std::uint32_t> directory_index_size;  // as written, when it is to differ
  std::size_t trailing_bytes = 0;                     // after the index
  // Sections of the file as they would lie, whatever the header says (a header may lie).
  std::optional<std::uint64_t> sections_bytes;

  std::uint64_t natural_sections_bytes() const {
    std::uint64_t n = std::uint64_t(header_size - 144) + 22ull * entry_count;
    if (version >= 4) n += 4ull * perfect_hash_seed_count;
    if (version >= 5) n += 4ull * chunks_without_perfect_hash_count;
    n += std::uint64_t(compressed_block_count) * compressed_block_entry_size;
    n += std::uint64_t(compression_method_count) * compression_method_name_length;
    return n;
  }
  std::uint64_t index_offset() const {
    std::uint64_t at = 144 + sections_bytes.value_or(natural_sections_bytes());
    if (container_flags & 4) at += 4 + 2ull * signature_hash_size + 20ull * compressed_block_count;
    return at;
  }

  bytes header() const {
    bytes h(144, 0);
    for (std::size_t i = 0; i < 16 && i < magic.size(); ++i) h[i] = static_cast<unsigned char>(magic[i]);
    h[16] = version;
    put_u32_at(h, 20, header_size);
    put_u32_at(h, 24, entry_count);
    put_u32_at(h, 28, compressed_block_count);
    put_u32_at(h, 32, compressed_block_entry_size);
    put_u32_at(h, 36, compression_method_count);
    put_u32_at(h, 40, compression_method_name_length);
    put_u32_at(h, 48, directory_index_size.value_or(static_cast<std::uint32_t>(directory_index.size())));
    h[80] = container_flags;
    put_u32_at(h, 84, perfect_hash_seed_count);
    put_u32_at(h, 96, chunks_without_perfect_hash_count);
    return h;
  }

  bytes signature() const {
    bytes s;
    if (!(container_flags & 4)) return s;
    put_u32(s, signature_hash_size);
    s.resize(4 + 2ull * signature_hash_size + 20ull * compressed_block_count, 0x5A);
    return s;
  }

  // The file in memory; the sections are filled with a pattern that no field reads as sane.
  bytes encode() const {
    bytes out = header();
    out.resize(out.size() + sections_bytes.value_or(natural_sections_bytes()), 0xA5);
    bytes sig = signature();
    out.insert(out.end(), sig.begin(), sig.end());
    out.insert(out.end(), directory_index.begin(), directory_index.end());
    out.resize(out.size() + trailing_bytes, 0xA5);
    return out;
  }

  static bool write_all(std::FILE* f, const bytes& b) {
    return b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
  }

  // Writes the file; a sparse file leaves the sections before the signature unwritten (holes
  // read as zeros), so that files of gigabytes cost no disk.
  bool write(const std::string& path, bool sparse = false) const {
    if (!sparse) {
      bytes all = encode();
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return false;
      bool ok = write_all(f, all);
      return std::fclose(f) == 0 && ok;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bytes h = header();
    bytes sig = signature();
    bool ok = write_all(f, h) &&
              fseeko(f, static_cast<off_t>(144 + sections_bytes.value_or(natural_sections_bytes())), SEEK_SET) == 0 &&
              write_all(f, sig) && write_all(f, directory_index) && write_all(f, bytes(trailing_bytes, 0xA5));
    return std::fclose(f) == 0 && ok;
  }
};

// A container mounted at the game's content root holding the given files.
inline utoc_fields container_with(const std::vector<std::string>& paths,
                                  const std::string& mount = "../../../Meteorite/Content/") {
  index_from_paths index;
  index.fields.mount_point = toc_text::narrow(mount);
  for (const std::string& p : paths) index.add(p);
  utoc_fields toc;
  toc.directory_index = index.fields.encode();
  return toc;
}

}  // namespace quellix::test
