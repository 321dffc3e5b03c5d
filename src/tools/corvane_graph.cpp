// corvane-graph: maintenance commands for the match history graph.
#include <iostream>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "app/csv_import_command.h"
#include "base/outside_text.h"
#include "base/interrupt.h"
#include "base/json_file.h"
#include "base/logging.h"
#include "base/numbers.h"
#include "graph/local_graph_storage.h"
#include "graph/team_name_normalizer.h"
#include "history/history_db.h"
#include "history/history_query.h"

namespace {

std::unique_ptr<corvane::LocalGraphStorage> open_store(const std::string& data_file) {
  if (data_file.empty()) return std::make_unique<corvane::LocalGraphStorage>();
  return std::make_unique<corvane::LocalGraphStorage>(corvane::ojson::object(), data_file);
}

// Each subcommand registers its options and the action to run after parsing.
using Action = std::function<int()>;

// The figures alone on standard output (log lines go to standard error), as
// Chinese lines or, with --json, as the statistics record.
Action add_stats_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("stats", "打印图库统计 (节点与关系数量)");
  auto json = std::make_shared<bool>(false);
  cmd->add_flag("--json", *json, "以 JSON 输出（供脚本读取）");
  return [cmd, json, &data_file]() {
    using namespace corvane;
    if (!*cmd) return -1;
    log_console_to_stderr();
    auto store = open_store(data_file);
    store->connect();
    if (!std::filesystem::exists(store->data_file())) {
      std::cerr << "没有图库文件：" << store->data_file().string() << std::endl;
      return 1;
    }
    if (store->load_incomplete()) {
      std::cerr << "图库文件读取失败：" << store->data_file().string() << std::endl;
      return 1;
    }
    // Read-only: the store is not closed, so the data file is not rewritten.
    const ojson stats = store->get_stats();
    if (*json) {
      std::cout << dump_json(stats) << std::endl;
      return 0;
    }
    std::cout << "图库文件：" << store->data_file().string() << "\n";
    std::cout << "节点总数：" << stats["total_nodes"].get<long long>() << "\n";
    for (const auto& [label, n] : stats["nodes"].items()) std::cout << "  " << label << "：" << n.get<long long>() << "\n";
    std::cout << "关系总数：" << stats["total_relationships"].get<long long>() << "\n";
    for (const auto& [type, n] : stats["relationships"].items())
      std::cout << "  " << type << "：" << n.get<long long>() << "\n";
    std::cout << std::flush;
    return 0;
  };
}

// The graph record of one finished match of the results database; nullopt when
// its score does not read as two whole numbers.
std::optional<corvane::ojson> graph_match_of(const corvane::HistoryMatch& m) {
  using namespace corvane;
  auto colon = m.score.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto hs = parse_int(m.score.substr(0, colon));
  auto as = parse_int(m.score.substr(colon + 1));
  if (!hs || !as || m.home_team.empty() || m.away_team.empty()) return std::nullopt;
  ojson rec = ojson::object();
  rec["match_id"] = std::to_string(m.match_id);
  rec["date"] = m.match_date;
  rec["home_score"] = *hs;
  rec["away_score"] = *as;
  rec["home_uid"] = make_team_uid(m.home_team);
  rec["away_uid"] = make_team_uid(m.away_team);
  rec["league_code"] = m.league;
  rec["competition_name"] = m.league;
  rec["league_name"] = m.league;
  rec["match_num"] = m.match_num;
  rec["play_type"] = "had";
  return rec;
}

// Adds every finished match of the results database that the graph lacks.
Action add_import_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("import-results", "把赛果库 data/jcw_history.db 的完赛场次导入图库（已有的跳过）");
  return [cmd, &data_file]() {
    using namespace corvane;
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
    auto owned = open_store(data_file);
    LocalGraphStorage& store = *owned;
    store.connect();
    if (store.load_incomplete()) {
      std::cerr << "图库文件读取不完整，为保护原文件不做导入: " << store.data_file().string() << std::endl;
      return 1;
    }
    int added = 0, skipped = 0;
    std::set<std::string> teams, leagues;
    // Oldest first, so the graph grows in the order the matches were played.
    for (auto row = finished.rbegin(); row != finished.rend(); ++row) {
      // A database filled by an older version may hold names of any length.
      HistoryMatch cut = *row;
      for (std::string* text : {&cut.home_team, &cut.away_team, &cut.league, &cut.match_num}) *text = cut_utf8(*text);
      const HistoryMatch* it = &cut;
      std::optional<ojson> rec = graph_match_of(*it);
      if (!rec) {
        ++skipped;
        continue;
      }
      if (store.find_match((*rec)["match_id"].get<std::string>())) continue;
      for (const auto& [uid_key, name] : {std::pair{"home_uid", it->home_team}, std::pair{"away_uid", it->away_team}}) {
        store.save_team({{"uid", (*rec)[uid_key]}, {"name", name}, {"name_zh", name}});
        teams.insert(name);
      }
      if (!it->league.empty()) {
        store.save_league({{"code", it->league}, {"name", it->league}});
        leagues.insert(it->league);
      }
      store.save_match(*rec);
      ++added;
    }
    try {
      store.close();
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      return 1;
    }
    std::cout << "导入完成：新增 " << added << " 场比赛，涉及 " << teams.size() << " 支球队、" << leagues.size()
              << " 个联赛；无比分跳过 " << skipped << " 场" << std::endl;
    return 0;
  };
}

// Adds the played matches of football-data.co.uk CSV files.
Action add_import_csv_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("import-csv", "把 football-data.co.uk 格式的 CSV 比赛文件导入图库（已有的跳过）");
  auto files = std::make_shared<std::vector<std::string>>();
  cmd->add_option("files", *files, "CSV 文件")->required();
  return [cmd, files, &data_file]() { return *cmd ? corvane::run_import_csv(*files, data_file) : -1; };
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Corvane 图库维护工具：比赛历史图库的统计与导入"};
  std::string data_file;
  app.add_option("--data", data_file, "图库数据文件（默认：程序目录下的 graph_db_data.json）");
  app.require_subcommand(1);
  std::vector<Action> actions;
  actions.push_back(add_stats_command(app, data_file));
  actions.push_back(add_import_command(app, data_file));
  actions.push_back(add_import_csv_command(app, data_file));
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;
  corvane::exit_on_interrupt();
  try {
    for (const Action& act : actions) {
      int rc = act();
      if (rc >= 0) return rc;
    }
  } catch (const std::exception& e) {
    // E.g. a program folder that does not exist: a message, never an abort.
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 2;
}
