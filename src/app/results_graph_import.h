#pragma once
// The finished matches of the results database into the graph: the one place
// that loads the graph, adds what it lacks and saves it. Used by
// `corvane-graph import-results`, by `corvane --update-results` and by the
// window's results update.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "graph/graph_write_lock.h"

namespace corvane {

struct ResultsGraphImport {
  int added = 0;
  int skipped = 0;  // no readable score
  size_t teams = 0;
  size_t leagues = 0;
};

// Why an import could not run (no database, an unreadable one, a graph that did
// not load whole, a failed save); the message is for the user. The graph file
// is then as it was.
class ResultsGraphImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Adds every finished match of the results database that the graph of
// `data_file` (empty: the program's graph file) lacks, oldest first; saves the
// graph atomically, and only when something was added. Idempotent. Holds the
// graph's writer lock from the load to the save; `waiting` gets the line saying
// that another writer holds it (a lock not freed in time is an error).
ResultsGraphImport import_results_into_graph(const std::string& data_file = "",
                                             const GraphWriteLock::Notice& waiting = GraphWriteLock::notice_to_stderr);

// "图库导入完成：新增 N 场比赛，涉及 T 支球队、L 个联赛；无比分跳过 S 场"
std::string results_import_line(const ResultsGraphImport& done);

}  // namespace corvane
