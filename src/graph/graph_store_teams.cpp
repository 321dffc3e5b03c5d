// Housekeeping of team nodes.
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"

namespace corvane {

// Removes the team's first node with this UID only when none of its outgoing relations is
// PREVIOUS_MATCH; false when no such node exists or it still has matches.
bool LocalGraphStorage::delete_unlinked_team(const std::string& uid) {
  auto n = first_node_with("Team", k_.uid, uid);
  if (!n) return false;
  bool linked = false;
  graph_.for_each_out_edge(*n, [&](EdgeIndex e) { linked = linked || graph_.edge_type(e) == "PREVIOUS_MATCH"; });
  if (linked) return false;
  graph_.remove_node(*n);
  mark_dirty();
  return true;
}

}  // namespace corvane
