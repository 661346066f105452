// The content structures as one engine state: laid out on first use, given back and laid out
// again on a reset, compared whole through snapshots.
#include <set>

#include "sandbox/engine/content.h"
#include "sandbox/engine/entry_points.h"

namespace {

// Set by the first reset and never cleared; before it there is nothing to free, to view or to
// snapshot.
bool laid_out = false;

}  // namespace

void sandbox_content_reset(const sandbox_levels_shape& shape) {
  sandbox_alloc_fail(0);
  // A later reset gives back every block the structures and the wrong objects hold, and each is
  // freed once because sandbox_content_blocks drops duplicate addresses.
  if (laid_out) {
    for (void* block : sandbox_content_blocks()) sandbox_engine_free(block);
  }
  sandbox_wrong_objects_forget();  // given back with the rest
  laid_out = true;
  // The levels layout fills rows and returns the table, the campaign is laid out against that
  // table and the frontend over those rows, so this order has to hold.
  std::vector<unsigned char*> rows;
  void* table = sandbox_levels_layout(shape, rows);
  sandbox_campaign_layout(shape, table);
  sandbox_frontend_layout(rows);
}

sandbox_content_view sandbox_content_now() {
  sandbox_content_view view;
  // Before the first reset the view is returned default-constructed, and nothing is laid out.
  if (!laid_out) return view;
  sandbox_levels_state(&view.table, &view.table_freed);
  sandbox_campaign_state(&view.campaign, &view.campaign_freed);
  view.frontend = sandbox_frontend_subsystem();
  return view;
}

void sandbox_content_ensure() {
  if (!laid_out) sandbox_content_reset();
}

bool sandbox_free_object(const std::string& which) {
  sandbox_content_ensure();
  // Any other name returns false, as does a free that the levels or campaign side refuses.
  if (which == "table") return sandbox_levels_free();
  if (which == "list") return sandbox_campaign_free();
  return false;
}

std::string sandbox_content_snapshot() {
  sandbox_content_ensure();
  std::string out;
  sandbox_levels_snapshot(out);
  sandbox_campaign_snapshot(out);
  sandbox_frontend_snapshot(out);
  sandbox_wrong_objects_snapshot(out);
  return out;
}

std::vector<void*> sandbox_content_blocks() {
  std::vector<void*> all;
  sandbox_levels_blocks(all);
  sandbox_campaign_blocks(all);
  sandbox_frontend_blocks(all);
  sandbox_wrong_objects_blocks(all);
  // The set keeps only the first sighting of each address, so the order is kept: blocks [A, B, A]
  // give [A, B].
  std::set<void*> seen;
  std::vector<void*> distinct;
  for (void* block : all) {
    if (seen.insert(block).second) distinct.push_back(block);
  }
  return distinct;
}
