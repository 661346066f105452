// Writes the committed seeds of fuzz_registry_toc: a few small, valid containers.
//   registry_toc_seeds OUTDIR

#include <cstdio>
#include <string>

#include "tests/registry/utoc_writer.h"

using namespace quellix::test;

// Writes six small container files into OUTDIR, each built with the test writer, to seed the
// container fuzzer. It needs exactly one argument and exits with 2 otherwise. `save` runs every
// write even after one fails, because `ok` is ANDed after the write. The exit status is 1 if any
// write failed. The seeds are a plain container whose paths mix extension case, one mounted at the
// engine's content root, a version-3 signed one, a version-4 one with wide-character texts, a
// hand-built two-directory index, and one whose names keep their terminating zero. In that last
// seed, the 12-byte length passed to `std::string` keeps the zero inside `Cut\0Off.umap`.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: registry_toc_seeds OUTDIR\n", stderr);
    return 2;
  }
  std::string out = argv[1];
  bool ok = true;
  auto save = [&](const char* name, const utoc_fields& toc) { ok = toc.write(out + "/" + name) && ok; };

  save("arena.utoc", container_with({"Maps/Test/Arena.umap", "Maps/Test/Arena.uasset", "Maps/B/Beta.UMAP"}));
  save("engine.utoc", container_with({"Maps/Entry.umap", "_Generated_/x.umap"}, "../../../Engine/Content/"));

  utoc_fields signed_v3 = container_with({"A/_Generated_/G.umap", "A/_generated_/g.umap"});
  signed_v3.version = 3;
  signed_v3.container_flags = 8 | 4;
  signed_v3.signature_hash_size = 8;
  save("signed_v3.utoc", signed_v3);

  index_from_paths wide;
  wide.fields.mount_point = toc_text::wide(u"../../../Meteorite/Content/", true);
  wide.fields.directories[0].first_file = 0;
  wide.fields.files.push_back({wide.fields.add_string(toc_text::wide(u"Caf\u00E9.umap", true)), none});
  utoc_fields wide_toc = container_with({});
  wide_toc.version = 4;
  wide_toc.directory_index = wide.fields.encode();
  save("wide.utoc", wide_toc);

  directory_index_fields cycle;
  cycle.add_string(toc_text::narrow("D"));
  cycle.add_string(toc_text::narrow("C.umap"));
  cycle.directories = {{none, 1, none, none}, {0, 0, 1, 0}};
  cycle.files = {{1, 0}};
  utoc_fields cycle_toc = container_with({});
  cycle_toc.directory_index = cycle.encode();
  save("cycle.utoc", cycle_toc);

  // Names as the engine writes them, each ending in its zero; one holds a zero inside as well.
  directory_index_fields terminated;
  terminated.mount_point = toc_text::narrow("../../../Meteorite/Content/", true);
  std::uint32_t maps = terminated.add_string(toc_text::narrow("Maps", true));
  terminated.directories = {{none, 1, none, none}, {maps, none, none, 0}};
  terminated.files = {{terminated.add_string(toc_text::narrow("Arena.umap", true)), 1},
                      {terminated.add_string(toc_text::narrow(std::string("Cut\0Off.umap", 12), true)), 2},
                      {terminated.add_string(toc_text::narrow("Beta.uasset", true)), none}};
  utoc_fields terminated_toc = container_with({});
  terminated_toc.directory_index = terminated.encode();
  save("terminated.utoc", terminated_toc);
  return ok ? 0 : 1;
}
