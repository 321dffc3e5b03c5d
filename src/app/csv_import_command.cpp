/*
 * Runs corvane-graph import-csv. It reads every given CSV file, opens the graph store for writing,
 * and passes the matches to import_csv_matches together with the results database's finished
 * matches. It then closes the store and prints the counts. The results database is used only so
 * that CSV clubs can be named as the database names them; when the database is missing or
 * unreadable the import falls back to the name table. Every failure before the import returns
 * status 1 with its message on standard error. The registered action runs the import only when
 * import-csv was the subcommand given.
 */
#include "app/csv_import_command.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "app/graph_commands.h"

#include "base/text.h"
#include "graph/csv_import.h"
#include "graph/local_graph_storage.h"
#include "history/history_db.h"
#include "history/history_query.h"

namespace corvane {

namespace {

// Finished matches of the results database, for naming clubs by the matches both
// sources hold; none when there is no database or it cannot be read (said).
std::vector<FinishedMatch> shared_results() {
  std::vector<FinishedMatch> out;
  const std::filesystem::path db = resolve_jcw_db();
  std::error_code ec;
  // An absent, non-regular or empty database file gives no shared matches and prints no message.
  // Passing `ec` keeps both filesystem calls from throwing.
  if (!std::filesystem::is_regular_file(db, ec) || std::filesystem::file_size(db, ec) == 0) return out;
  try {
    // Five empty filters and a very large limit are passed so the query returns the stored matches
    // in one call.
    for (const HistoryMatch& row : query_matches("", "", "", "", "", 100000000))
      out.push_back({row.match_id, row.match_date, row.match_num, row.league, row.home_team, row.away_team, row.score});
  } catch (const std::exception& e) {
    std::cerr << "提示：赛果库无法读取（" << e.what() << "），本次只按名称表对应中文队名" << std::endl;
    // Rows gathered before the failure are dropped, so names are never matched against a partial
    // list.
    out.clear();
  }
  return out;
}

}  // namespace

int run_import_csv(const std::vector<std::string>& files, const std::string& data_file) {
  std::vector<CsvMatch> matches;
  try {
    // Every file is read before the store is opened, so a fault in any one of them returns before
    // the graph file is touched.
    matches = read_football_data_files(files);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "；未导入任何场次" << std::endl;
    return 1;
  }
  // Same choice as open_graph_store: an empty `data_file` means the program's own graph file.
  auto owned = data_file.empty() ? std::make_unique<LocalGraphStorage>()
                                 : std::make_unique<LocalGraphStorage>(ojson::object(), data_file);
  LocalGraphStorage& store = *owned;
  try {
    store.connect_for_writing();  // waits while another program writes the graph
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  // Stops before importing, so a graph that loaded only part-way is never written back over its
  // file.
  if (store.load_incomplete()) {
    std::cerr << "图库文件读取不完整，为保护原文件不做导入: " << store.data_file().string() << std::endl;
    return 1;
  }
  // A database that could not be read has already printed its notice inside shared_results; the
  // import goes on with an empty list.
  CsvImportStats stats = import_csv_matches(store, matches, shared_results());
  try {
    // close() is where the graph is written, so a failure here still returns 1 and the success
    // line is not printed.
    store.close();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  std::cout << "导入完成：新增 " << stats.added << " 场比赛，涉及 " << stats.teams << " 支球队、" << stats.leagues
            << " 个联赛；已有跳过 " << stats.already << " 场" << std::endl;
  // Each extra line appears only when its count is above zero, so a plain import prints just the
  // one result line.
  if (stats.relinked > 0)
    std::cout << "已有 " << stats.relinked << " 场比赛的球队改按中文名归入（此前按英文名导入）" << std::endl;
  if (stats.merged > 0)
    std::cout << "移除 " << stats.merged << " 场重复比赛（改名后与赛果库导入的同一场重合）" << std::endl;
  // A notice, not the result: standard error, so the one result line above stays
  // alone on standard output for scripts.
  if (!stats.unmapped.empty()) {
    // At most ten club names are listed, and " 等" marks that more were left out. For example, 14
    // unmapped clubs list the first 10 followed by 等.
    std::vector<std::string> first(stats.unmapped.begin(),
                                   stats.unmapped.begin() + std::min<size_t>(stats.unmapped.size(), 10));
    std::cerr << "提示：" << stats.unmapped.size() << " 支球队没有对上竞彩中文名，仍按 CSV 英文名存入："
              << join(first, "、") << (stats.unmapped.size() > first.size() ? " 等" : "")
              << "。可在 data/team_name_mapping.json 中补上（或先 corvane --update-results 取得同场赛果）后再次导入，"
                 "已导入的比赛会改按中文名归入"
              << std::endl;
  }
  return 0;
}

GraphAction add_import_csv_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("import-csv", "把 football-data.co.uk 格式的 CSV 比赛文件导入图库（已有的跳过）");
  // Held by a shared_ptr so the storage the option writes into outlives this function and is
  // shared with the returned action.
  auto files = std::make_shared<std::vector<std::string>>();
  cmd->add_option("文件", *files, "CSV 文件（或含这些文件的文件夹）")->type_name("")->required();
  // `data_file` is captured by reference, so the caller's string must live until the action runs.
  // The action returns -1 when another subcommand was given.
  return [cmd, files, &data_file]() { return *cmd ? run_import_csv(*files, data_file) : -1; };
}

}  // namespace corvane
