/*
 * Copies finished matches from the results database into the graph store while holding the graph's
 * writer lock. It checks that the database file exists and is not empty, reads all its matches,
 * opens the graph for writing and refuses a graph that loaded incomplete. It then feeds the
 * matches oldest first to import_finished_matches and saves only when something was added. Every
 * failure is rethrown as a ResultsGraphImportError with a message meant for the user.
 */
#include "app/results_graph_import.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "graph/local_graph_storage.h"
#include "graph/results_import.h"
#include "history/history_db.h"
#include "history/history_query.h"

namespace corvane {

namespace fs = std::filesystem;

ResultsGraphImport import_results_into_graph(const std::string& data_file, const GraphWriteLock::Notice& waiting) {
  const fs::path db = resolve_jcw_db();
  std::error_code ec;
  if (!fs::exists(db, ec))
    throw ResultsGraphImportError("没有赛果库 " + db.string() + "，请先运行 corvane --update-results");
  // A zero-length file is reported apart from a missing one.
  if (fs::is_regular_file(db, ec) && fs::file_size(db, ec) == 0)
    throw ResultsGraphImportError("赛果库 " + db.string() + " 是空的，请先运行 corvane --update-results");
  // The database first: a damaged one is reported before the graph is read.
  std::vector<HistoryMatch> finished;
  try {
    // Empty filters and a very large limit ask for every match; the reverse walk below treats the
    // result as newest first.
    finished = query_matches("", "", "", "", "", 100000000);
  } catch (const std::exception& e) {
    throw ResultsGraphImportError(
        "赛果库无法读取：" + db.string() + "（" + e.what() +
        "）。文件可能已损坏或不是本程序的赛果库；可将它改名后运行 corvane --update-results 重建");
  }
  // With an empty data_file the store is built with its default file.
  auto store = data_file.empty() ? std::make_unique<LocalGraphStorage>()
                                 : std::make_unique<LocalGraphStorage>(ojson::object(), data_file);
  try {
    store->connect_for_writing(graph_lock_wait(), waiting);  // waits while another program writes the graph
  } catch (const std::exception& e) {
    throw ResultsGraphImportError(e.what());
  }
  if (store->load_incomplete())
    throw ResultsGraphImportError("图库文件读取不完整，为保护原文件不做导入: " + store->data_file().string());
  // Oldest first, so the graph grows in the order the matches were played.
  std::vector<FinishedMatch> matches;
  matches.reserve(finished.size());
  for (auto row = finished.rbegin(); row != finished.rend(); ++row)
    matches.push_back(
        {row->match_id, row->match_date, row->match_num, row->league, row->home_team, row->away_team, row->score});
  const ResultsImport done = import_finished_matches(*store, matches);
  // Nothing new: the file stays as it is.
  if (done.added > 0) {
    try {
      // Closing is what writes the added matches back, so a failure here is also reported as an
      // import error.
      store->close();
    } catch (const std::exception& e) {
      throw ResultsGraphImportError(e.what());
    }
  }
  // teams and leagues are the sizes of the sets that import_finished_matches reports.
  return {done.added, done.skipped, done.teams.size(), done.leagues.size()};
}

std::string results_import_line(const ResultsGraphImport& done) {
  return "图库导入完成：新增 " + std::to_string(done.added) + " 场比赛，涉及 " + std::to_string(done.teams) +
         " 支球队、" + std::to_string(done.leagues) + " 个联赛；无比分跳过 " + std::to_string(done.skipped) + " 场";
}

}  // namespace corvane
