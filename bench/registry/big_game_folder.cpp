// Writes the big-game pak folder for the stand-in game's benchmark: big_game_folder DIR CHUNKS.
// Beside the containers: bench_indexes.txt (name, index offset and size of each container, for
// the raw read) and bench_worlds.txt (short name and package path of some worlds, for lookups).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/registry/big_game_folder.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: big_game_folder DIR CHUNKS\n");
    return 2;
  }
  std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  quellix::bench::big_game_folder folder;
  if (!quellix::bench::write_big_game_folder(dir, std::atoi(argv[2]), folder)) {
    std::fprintf(stderr, "big_game_folder: cannot write %s\n", dir.c_str());
    return 1;
  }
  std::ofstream indexes(dir + "/bench_indexes.txt"), worlds(dir + "/bench_worlds.txt");
  for (const auto& c : folder.containers) indexes << c.name << " " << c.index_offset << " " << c.index_size << "\n";
  for (const auto& [name, package] : folder.sample_worlds) worlds << name << " " << package << "\n";
  std::printf("%zu containers, %zu files, %zu worlds\n", folder.containers.size(), folder.files, folder.worlds);
  return indexes && worlds ? 0 : 1;
}
