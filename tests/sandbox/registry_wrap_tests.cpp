/*
 * Checks, in a child process, that when the registry's lookup slot cannot be made writable it is
 * left unwrapped while the world table is still filled, and that the next open scans again and
 * wraps. The child writes a two-map container into the paks folder. It opens the index while a
 * protect_watch fails that slot's address, checks the log and state, then opens again with nothing
 * failing. The parent test only runs the child and checks its exit status.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/registry/utoc_writer.h"
#include "tests/simulation/sandbox_support.h"
#include "sandbox/engine/registry.h"
#include "host/module.h"
#include "registry/worlds.h"
#include "tests/sandbox/index_wait.h"
#include "tests/sandbox/sandbox_test.h"

extern "C" int quellix_map_registry_open(void*);

namespace quellix {
namespace {

// An entry that cannot be made writable is not wrapped; the table is filled all the same, and a
// later open scans again and wraps.
SANDBOX_CHILD(wrap_refused_then_retried) {
  ensure_started();
  auto bytes = quellix::test::container_with({"Maps/Arena.umap", "Maps/Canyon.umap"}).encode();
  write_file(std::string(paks_dir()) + "wrap.utoc", std::string(bytes.begin(), bytes.end()));
  clear_log();
  {
    protect_watch watch;
    // The failing address is the lookup slot inside the registry table, so changing protection
    // there is what fails.
    watch.fail_at(reinterpret_cast<std::uintptr_t>(sandbox_registry_table() + sandbox_lookup_entry));
    open_index();
  }
  std::string log = log_text();
  CHILD_EXPECT(log.find(": GetFirstPackageByName NOT wrapped (slot changed?)\n") != std::string::npos);
  CHILD_EXPECT(index_open == 0);
  // The slot still holds the engine's own lookup.
  CHILD_EXPECT(sandbox_registry_table()[sandbox_lookup_entry] == sandbox_engine_lookup());
  CHILD_EXPECT(world_count() == 2);

  clear_log();
  open_index();
  log = log_text();
  CHILD_EXPECT(log.find("wrap.utoc: 2 world(s) indexed\n") != std::string::npos);  // a table built afresh
  CHILD_EXPECT(log.find("1 container(s) scanned, 2 world(s) known\n") != std::string::npos);
  CHILD_EXPECT(log.find(": GetFirstPackageByName wrapped\n") != std::string::npos);
  CHILD_EXPECT(index_open == 1);
  CHILD_EXPECT(sandbox_lookup_package(L"Canyon") == L"/Game/Maps/Canyon");
  remove_file(std::string(paks_dir()) + "wrap.utoc");
  // The count of failed CHILD_EXPECT checks becomes the exit status, which the parent expects to
  // be 0.
  return child_failures();
}

TEST(RegistryOpen, AnEntryThatCannotBeWrittenIsNotWrappedAndIsTriedAgain) {
  child_result child = run_child("wrap_refused_then_retried");
  EXPECT_EQ(child.status, 0) << child.output;
}

}  // namespace
}  // namespace quellix
