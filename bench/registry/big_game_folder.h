#pragma once
// A pak folder shaped like a big game built on the engine's current container format (TOC
// version 8, signed, compressed): one base container mounted at "../../../" holding the engine's,
// the game's and the plugins' content (about 2,475 files and 15 worlds per content chunk, so a
// 23 MB directory index beside 200 chunks), then content chunks of 1,500 files and 15 worlds
// each. At 200 chunks: 201 containers, about 795,000 files and 6,000 worlds. A mod's small pak
// sorts before them all.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/registry/utoc_writer.h"

namespace quellix::bench {

struct written_container {
  std::string name;
  std::uint64_t index_offset;
  std::uint32_t index_size;
};

struct big_game_folder {
  std::vector<written_container> containers;  // in the order a listing gives them
  std::size_t files = 0;
  std::size_t worlds = 0;  // worlds the registry indexes
  std::vector<std::pair<std::string, std::string>> sample_worlds;  // short name, package path
};

inline test::utoc_fields engine_like_toc(std::size_t files) {
  test::utoc_fields toc;
  toc.version = 8;
  toc.container_flags = 1 | 4 | 8;  // compressed, signed, indexed
  toc.entry_count = std::uint32_t(files + 1);
  toc.perfect_hash_seed_count = std::uint32_t(files / 16 + 1);
  toc.chunks_without_perfect_hash_count = 0;
  toc.compressed_block_count = std::uint32_t(files / 2 + 1);
  toc.compressed_block_entry_size = 12;
  toc.compression_method_count = 1;
  toc.compression_method_name_length = 32;
  toc.signature_hash_size = 256;
  return toc;
}

// Names as the engine writes them: terminated, 25 to 35 characters.
inline std::string asset_name(std::size_t i, const char* extension) {
  static const char* kinds[] = {"SM_", "T_", "M_", "MI_", "BP_", "SK_", "ABP_", "NS_"};
  static const char* words[] = {"Rock_Cliff", "Crate_Metal", "Foliage_Pine", "Wall_Concrete", "Banshee_Wing",
                                "Door_Blast", "Light_Panel", "Cable_Bundle"};
  return std::string(kinds[i % 8]) + words[(i / 8) % 8] + "_" + std::to_string(100000 + i) + extension;
}

inline bool write_container(const std::string& dir, const std::string& name, const test::index_from_paths& index,
                            std::size_t files, const std::string& mount, big_game_folder& out) {
  test::utoc_fields toc = engine_like_toc(files);
  test::directory_index_fields fields = index.fields;
  fields.mount_point = test::toc_text::narrow(mount, true);
  toc.directory_index = fields.encode();
  if (!toc.write(dir + "/" + name, /*sparse=*/true)) return false;
  out.containers.push_back({name, toc.index_offset(), std::uint32_t(toc.directory_index.size())});
  out.files += files;
  return true;
}

// Adds `path` to `index` with its name terminated as the engine writes it.
struct engine_index {
  test::index_from_paths index;
  std::size_t files = 0;
  void add(const std::string& path) {
    index.add(path);
    test::toc_text& last = index.fields.strings[index.fields.files.back().name];
    std::string name = path.substr(path.rfind('/') + 1);
    last = test::toc_text::narrow(name, true);
    ++files;
  }
};

// Writes the folder into `dir` (which must exist).
inline bool write_big_game_folder(const std::string& dir, int chunks, big_game_folder& out) {
  out = {};
  // The base: leaf folders of 40 files under 20 areas, most of the game's content, some of the
  // engine's, some of plugins' (whose worlds lie outside the two content roots).
  engine_index base;
  const std::size_t base_files = std::size_t(2475) * chunks, base_worlds = std::size_t(15) * chunks;
  const std::size_t world_every = base_files / (base_worlds * 12 / 10);
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < base_files; ++i) {
    std::size_t leaf = i / 40, root = leaf % 20;
    std::string top = root < 3    ? "Engine/Content/"
                      : root < 18 ? "Meteorite/Content/"
                                  : "Meteorite/Plugins/GameFeatures/Feature" + std::to_string(root) + "/Content/";
    std::string folder = top + "Area" + std::to_string((leaf / 20) % 20) + "/Group" + std::to_string(leaf / 400) + "/";
    bool world = i % world_every == world_every / 2 && accepted < base_worlds;
    if (world) {
      std::string name = "L_Base_" + std::to_string(i);
      base.add(folder + name + ".umap");
      if (root < 18) {
        ++accepted;
        if (accepted % 50 == 1) {
          std::string package = (root < 3 ? "/Engine/" : "/Game/") + folder.substr(top.size()) + name;
          out.sample_worlds.emplace_back(name, package);
        }
      }
    } else {
      base.add(folder + asset_name(i, i % 3 == 0 ? ".uexp" : ".uasset"));
    }
  }
  if (!write_container(dir, "pakchunk0-Windows.utoc", base.index, base.files, "../../../", out)) return false;
  out.worlds += accepted;
  // The chunks: 1,500 files, 15 worlds each, under the game's content root.
  for (int c = 1; c <= chunks; ++c) {
    engine_index chunk;
    for (std::size_t f = 0; f < 1500; ++f) {
      std::string folder = "Chunks/Chunk" + std::to_string(c) + "/Region" + std::to_string(f / 150) + "/";
      if (f % 100 == 50) {
        std::string name = "L_Chunk" + std::to_string(c) + "_" + std::to_string(f);
        chunk.add(folder + name + ".umap");
        if (f == 50) out.sample_worlds.emplace_back(name, "/Game/" + folder + name);
      } else {
        chunk.add(folder + asset_name(f + 7 * std::size_t(c), f % 2 ? ".uasset" : ".ubulk"));
      }
    }
    if (!write_container(dir, "pakchunk" + std::to_string(c) + "-Windows.utoc", chunk.index, chunk.files,
                         "../../../Meteorite/Content/", out)) {
      return false;
    }
    out.worlds += 15;
  }
  return true;
}

// A mod's pak: 40 files, two worlds named after `variant` (texts of equal length for equal
// variants' digits, so that rewriting it keeps its size).
inline test::bytes mod_pak(int variant) {
  engine_index mod;
  for (int f = 0; f < 40; ++f) {
    std::string v = std::to_string(variant);
    mod.add("Mods/Arena" + v + "/" + (f < 2 ? "L_ModArena" + v + "_" + std::to_string(f) + ".umap" : asset_name(f, ".uasset")));
  }
  test::utoc_fields toc = engine_like_toc(40);
  test::directory_index_fields fields = mod.index.fields;
  fields.mount_point = test::toc_text::narrow("../../../Meteorite/Content/", true);
  toc.directory_index = fields.encode();
  return toc.encode();
}

inline constexpr const char* mod_pak_name = "Mod_P.utoc";

}  // namespace quellix::bench
