// corvane-backtest and corvane-graph import-csv, the real executables on the
// project's own small football-data fixtures.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "graph/local_graph_storage.h"
#include "history/history_db.h"
#include "support/process.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const fs::path DIR = fs::path(CORVANE_FIXTURES_DIR) / "football_data";

std::map<std::string, std::string> env_of(const TempDir& root) {
  return {{"CORVANE_ROOT", root.path().string()}, {"CORVANE_RESOURCES", (root.path() / "none").string()}};
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(BacktestTool, PrintsTheTableForEachModelAndWritesThePredictions) {
  TempDir root;
  const fs::path csv = root.path() / "out" / "pred.csv";
  ProcessResult r = run_process(
      bin_path("corvane-backtest"),
      {(DIR / "X1_2122.csv").string(), (DIR / "X1_2223.csv").string(), "--seasons", "2223", "--csv", csv.string()},
      env_of(root));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("λ 模型 recipe · 校准 loop · 赛季 2022-23"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("λ 模型 dc · 校准 loop · 赛季 2022-23"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("逐月（λ 模型 recipe · 校准 loop）"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("联赛 X1（12 场）"), std::string::npos);
  // Standard error is no terminal here: no progress bar.
  EXPECT_EQ(r.err.find("回测 dc ["), std::string::npos) << r.err;
  std::string text = read_text(csv);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);  // header and 12 lines per model
  // The picture beside it: a PNG of 1200 x 860 (width and height in the IHDR chunk).
  const std::string png = read_text(root.path() / "out" / "pred.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x04\xb0\0\0\x03\x5c", 8));
  EXPECT_NE(r.out.find("参数与逐月 RPS 图已写入 " + (root.path() / "out" / "pred.png").string()), std::string::npos);
  // An unknown calibration is bad usage.
  EXPECT_EQ(
      run_process(bin_path("corvane-backtest"), {(DIR / "X1_2122.csv").string(), "--calibration", "x"}, env_of(root))
          .status,
      2);

  ProcessResult bad = run_process(bin_path("corvane-backtest"), {(DIR / "bad_score.csv").string()}, env_of(root));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad_score.csv 第 3 行：比分无法读取"), std::string::npos) << bad.err;
  EXPECT_EQ(
      run_process(bin_path("corvane-backtest"), {(DIR / "X1_2122.csv").string(), "--lambda-model", "x"}, env_of(root))
          .status,
      2);
}

TEST(ImportCsvTool, ImportsOnceRefusesBadFilesAndPartLoadedGraphs) {
  TempDir root;
  const fs::path graph = root.path() / "graph_db_data.json";
  auto run = [&](const std::vector<std::string>& files) {
    std::vector<std::string> args = {"import-csv"};
    for (const auto& f : files) args.push_back((DIR / f).string());
    return run_process(bin_path("corvane-graph"), args, env_of(root));
  };
  // A faulty second file: nothing of the first is imported either.
  ProcessResult bad = run({"X1_2122.csv", "bad_score.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad_score.csv 第 3 行：比分无法读取：x-1；未导入任何场次"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(graph));

  ProcessResult first = run({"X1_2122.csv", "X1_2223.csv"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("导入完成：新增 24 场比赛，涉及 4 支球队、1 个联赛；已有跳过 0 场"), std::string::npos)
      << first.out;
  const std::string saved = read_text(graph);
  ProcessResult again = run({"X1_2223.csv"});
  ASSERT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("新增 0 场比赛"), std::string::npos) << again.out;
  {
    LocalGraphStorage store(ojson::object(), graph);
    store.connect();
    EXPECT_EQ(store.find_team_sample("Northby", 50)->total, 12);
  }

  // A graph file cut short is never saved over.
  const std::string cut = saved.substr(0, saved.size() / 2);
  write_text_atomic(graph, cut);
  ProcessResult refused = run({"X1_2122.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("图库文件读取不完整"), std::string::npos) << refused.err;
  EXPECT_EQ(read_text(graph), cut);
}

namespace {

// A ROOT with the shipped football-data names in its resource folder.
struct NamingWorld {
  TempDir root;
  fs::path graph() const { return root.path() / "graph_db_data.json"; }
  fs::path resources() const { return root.path() / "res"; }
  NamingWorld() {
    fs::create_directories(resources() / "data");
    fs::copy_file(fs::path(CORVANE_FIXTURES_DIR) / ".." / ".." / "resources" / "data" / "football_data_team_names.json",
                  resources() / "data" / "football_data_team_names.json");
  }
  ProcessResult graph_tool(const std::vector<std::string>& args) const {
    return run_process(bin_path("corvane-graph"), args,
                       {{"CORVANE_ROOT", root.path().string()}, {"CORVANE_RESOURCES", resources().string()}});
  }
  ProcessResult import_names_file() const { return graph_tool({"import-csv", (DIR / "names_E0.csv").string()}); }
  long long nodes(const char* label) const {
    ProcessResult r = graph_tool({"stats", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    return ojson::parse(r.out)["nodes"].value(label, 0LL);
  }
  long long match_nodes() const { return nodes("Match"); }
  // Matches of a club by any spelling, read with this world's names.
  int matches_of(const std::string& name) const {
    ProcessResult r =
        run_process(bin_path("corvane-analyze"), {name, "无关之队"},
                    {{"CORVANE_ROOT", root.path().string()}, {"CORVANE_RESOURCES", resources().string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    auto at = r.out.find("主队: ");
    auto open = r.out.find('(', at), close = r.out.find("场)", at);
    return std::stoi(r.out.substr(open + 1, close - open - 1));
  }
};

}  // namespace

TEST(ImportCsvTool, StoresClubsUnderTheFeedsNamesAndRelinksWhenMoreAreKnown) {
  NamingWorld w;
  // The shipped table names the Premier League clubs; the rest stay English, listed.
  ProcessResult first = w.import_names_file();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("新增 6 场比赛，涉及 5 支球队"), std::string::npos) << first.out;
  EXPECT_NE(first.err.find("提示：3 支球队没有对上竞彩中文名，仍按 CSV 英文名存入：Kestrel Town、Harbour Rovers、"
                           "Nowhere Athletic。"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(w.matches_of("阿森纳"), 2);
  EXPECT_EQ(w.matches_of("Arsenal"), 2);  // the English spelling still finds the club
  EXPECT_EQ(w.matches_of("切尔西"), 2);
  EXPECT_EQ(w.matches_of("Kestrel Town"), 3);

  // Later: the lottery's short name of one club in the mapping file, and a
  // match the results database shares with the file (sale day one day later,
  // same score, the other side named) for another.
  write_json_atomic(w.resources() / "data" / "team_name_mapping.json", ojson{{"英超", {{"凯斯特镇", "Kestrel Town"}}}});
  HistoryRow shared;
  shared.match_id = 2036530;
  shared.match_date = "2023-08-27";
  shared.match_num = "周日001";
  shared.league = "英超";
  shared.home_team = "港口流浪";
  shared.away_team = "阿森纳";
  shared.score = "1:3";
  shared.play_results = "{}";
  upsert_sqlite({shared}, w.root.path() / "data" / "jcw_history.db");

  ProcessResult second = w.import_names_file();
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("新增 0 场比赛"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("已有 5 场比赛的球队改按中文名归入"), std::string::npos) << second.out;
  EXPECT_NE(second.err.find("提示：1 支球队没有对上竞彩中文名，仍按 CSV 英文名存入：Nowhere Athletic。"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(w.match_nodes(), 6);
  EXPECT_EQ(w.nodes("Team"), 5);  // the English-named nodes the two clubs left are gone
  EXPECT_EQ(w.matches_of("凯斯特镇"), 3);
  EXPECT_EQ(w.matches_of("港口流浪"), 3);
  EXPECT_EQ(w.matches_of("Nowhere Athletic"), 2);

  // The results database's copy of the shared match comes into the graph: the
  // file's copy gives way, and importing the file again adds nothing back.
  ProcessResult results = w.graph_tool({"import-results"});
  ASSERT_EQ(results.status, 0) << results.err;
  EXPECT_EQ(w.match_nodes(), 7);
  ProcessResult third = w.import_names_file();
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_NE(third.out.find("新增 0 场比赛"), std::string::npos) << third.out;
  EXPECT_NE(third.out.find("移除 1 场重复比赛"), std::string::npos) << third.out;
  EXPECT_EQ(w.match_nodes(), 6);
  EXPECT_EQ(w.matches_of("港口流浪"), 3);
  ProcessResult fourth = w.import_names_file();
  EXPECT_NE(fourth.out.find("新增 0 场比赛，涉及 0 支球队、0 个联赛；已有跳过 6 场"), std::string::npos) << fourth.out;
  EXPECT_EQ(w.match_nodes(), 6);
}
