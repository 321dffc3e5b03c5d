#include <filesystem>
#include <iostream>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/graph_commands.h"
#include "graph/local_graph_storage.h"
#include "graph/results_import.h"
#include "history/history_db.h"
#include "history/history_query.h"

namespace corvane {

GraphAction add_import_results_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("import-results", "把赛果库 data/jcw_history.db 的完赛场次导入图库（已有的跳过）");
  return [cmd, &data_file]() {
    if (!*cmd) return -1;
    const std::filesystem::path db = resolve_jcw_db();
    std::error_code ec;
    if (!std::filesystem::exists(db, ec)) {
      std::cerr << "没有赛果库 " << db.string() << "，请先运行 corvane --update-results" << std::endl;
      return 1;
    }
    if (std::filesystem::is_regular_file(db, ec) && std::filesystem::file_size(db, ec) == 0) {
      std::cerr << "赛果库 " << db.string() << " 是空的，请先运行 corvane --update-results" << std::endl;
      return 1;
    }
    // The database first: a damaged one is reported before the graph is read.
    std::vector<HistoryMatch> finished;
    try {
      finished = query_matches("", "", "", "", "", 100000000);
    } catch (const std::exception& e) {
      std::cerr << "赛果库无法读取：" << db.string() << "（" << e.what()
                << "）。文件可能已损坏或不是本程序的赛果库；可将它改名后运行 corvane --update-results 重建"
                << std::endl;
      return 1;
    }
    auto store = open_graph_store(data_file);
    try {
      store->connect_for_writing();  // waits while another program writes the graph
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      return 1;
    }
    if (store->load_incomplete()) {
      std::cerr << "图库文件读取不完整，为保护原文件不做导入: " << store->data_file().string() << std::endl;
      return 1;
    }
    // Oldest first, so the graph grows in the order the matches were played.
    std::vector<FinishedMatch> matches;
    matches.reserve(finished.size());
    for (auto row = finished.rbegin(); row != finished.rend(); ++row)
      matches.push_back(
          {row->match_id, row->match_date, row->match_num, row->league, row->home_team, row->away_team, row->score});
    const ResultsImport done = import_finished_matches(*store, matches);
    try {
      store->close();
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      return 1;
    }
    std::cout << "导入完成：新增 " << done.added << " 场比赛，涉及 " << done.teams.size() << " 支球队、"
              << done.leagues.size() << " 个联赛；无比分跳过 " << done.skipped << " 场" << std::endl;
    return 0;
  };
}

}  // namespace corvane
