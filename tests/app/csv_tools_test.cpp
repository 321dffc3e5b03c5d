// corvane-backtest and corvane-graph import-csv, the real executables on the
// project's own small football-data fixtures.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "graph/local_graph_storage.h"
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
  ProcessResult r = run_process(bin_path("corvane-backtest"),
                                {(DIR / "X1_2122.csv").string(), (DIR / "X1_2223.csv").string(), "--seasons", "2223",
                                 "--csv", csv.string()},
                                env_of(root));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("λ 模型 recipe · 赛季 2022-23"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("λ 模型 dc · 赛季 2022-23"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("联赛 X1（12 场）"), std::string::npos);
  EXPECT_NE(r.err.find("回测 dc [##############################] 6/6 天"), std::string::npos) << r.err;
  std::string text = read_text(csv);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);  // header and 12 lines per model

  ProcessResult bad = run_process(bin_path("corvane-backtest"), {(DIR / "bad_score.csv").string()}, env_of(root));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad_score.csv 第 3 行：比分无法读取"), std::string::npos) << bad.err;
  EXPECT_EQ(run_process(bin_path("corvane-backtest"), {(DIR / "X1_2122.csv").string(), "--lambda-model", "x"},
                        env_of(root))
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
