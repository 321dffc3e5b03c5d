// After the matches, end to end with the real executables: results update,
// comparison with ledger and refit, and a graph grown from the results.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "base/text.h"
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"
#include "support/day_fixture.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

struct World {
  TempDir root;
  FakeLotteryServer server{false};

  explicit World(bool with_graph) {
    serve_shifted_day(server);
    if (with_graph) fs::copy_file(DAY_DIR / "graph_db_data.json", root.path() / "graph_db_data.json");
  }
  ProcessResult run(const std::string& exe, const std::vector<std::string>& args) const {
    return run_process(bin_path(exe), args,
                       {{"CORVANE_ROOT", root.path().string()},
                        {"CORVANE_RESOURCES", (root.path() / "resources").string()},
                        {"CORVANE_API_HOST", server.base_url()},
                        {"CORVANE_SITE_HOST", server.base_url()}});
  }
  fs::path reports() const { return root.path() / "exports" / "lambda_reports"; }
  fs::path archive() const { return reports() / ("lambda_" + *day_compact(today_iso()) + ".json"); }
};

}  // namespace

TEST(AfterMatches, UpdateThenCompareWritesComparisonLedgerAndCalibration) {
  World w(true);
  ASSERT_EQ(w.run("corvane", {"--cli"}).status, 0);
  add_day_results(w.server, DAY_SCORES);

  ProcessResult up = w.run("corvane", {"--update-results", "--days", "14"});
  ASSERT_EQ(up.status, 0) << up.err << up.out;
  EXPECT_NE(up.out.find("赛果已更新：写入 12 场完赛，库内共 12 场"), std::string::npos) << up.out;
  EXPECT_TRUE(fs::exists(w.root.path() / "data" / "jcw_history.db"));

  ProcessResult cmp = w.run("corvane", {"--compare"});
  ASSERT_EQ(cmp.status, 0) << cmp.err << cmp.out;
  EXPECT_NE(cmp.out.find("赛果对照  "), std::string::npos) << cmp.out;
  EXPECT_NE(cmp.out.find("对照完成并已写入存档。方向命中 "), std::string::npos) << cmp.out;

  ojson a = must_read_json(w.archive());
  ASSERT_TRUE(a.contains("comparison"));
  EXPECT_GE(a["comparison"]["summary"]["matched"].get<int>(), 11);  // the failed match has no item
  EXPECT_TRUE(a["tickets"].contains("compare"));
  EXPECT_TRUE(a.contains("calib"));
  ojson ledger = must_read_json(w.reports() / "lambda_accuracy.json");
  EXPECT_NE(dump_json(ledger).find(today_iso()), std::string::npos);
  ojson calib = must_read_json(w.reports() / "lambda_calib.json");
  EXPECT_TRUE(calib.is_object());

  // A day that has no archive, and a day that is not a date.
  EXPECT_EQ(w.run("corvane", {"--compare", "2020-01-01"}).status, 1);
  EXPECT_EQ(w.run("corvane", {"--compare", "../../etc"}).status, 2);
}

TEST(AfterMatches, GraphImportedFromResultsGivesTeamsRealHistories) {
  World w(false);
  // Six earlier matches of 阿森纳 and of 切尔西 in the window.
  const char* rivals[] = {"富勒姆", "利物浦", "曼城", "热刺", "纽卡斯尔", "布伦特福德"};
  for (int i = 0; i < 6; ++i) {
    std::string day = *add_days(today_iso(), -12 + i);
    w.server.add_result(FakeLotteryServer::result_row(3000 + i, day, "周一00" + std::to_string(i + 1), "英超", "阿森纳",
                                                      rivals[i], "3:0"));
    w.server.add_result(FakeLotteryServer::result_row(3100 + i, day, "周一01" + std::to_string(i + 1), "英超",
                                                      rivals[i], "切尔西", "2:0"));
  }
  // The update itself brings the finished matches into the graph, in one line.
  ProcessResult up = w.run("corvane", {"--update-results"});
  ASSERT_EQ(up.status, 0) << up.err << up.out;
  EXPECT_NE(up.out.find("\n图库导入完成：新增 12 场比赛，涉及 8 支球队、1 个联赛；无比分跳过 0 场\n"),
            std::string::npos)
      << up.out;
  // Again: those days are complete, nothing is written and the graph is left alone;
  // the explicit command then finds nothing to add either.
  ProcessResult again = w.run("corvane", {"--update-results"});
  EXPECT_NE(again.out.find("赛果已更新：写入 0 场完赛，库内共 12 场"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("图库导入"), std::string::npos) << again.out;
  ProcessResult imp = w.run("corvane-graph", {"import-results"});
  ASSERT_EQ(imp.status, 0) << imp.err << imp.out;
  EXPECT_TRUE(imp.out.ends_with("图库导入完成：新增 0 场比赛，涉及 0 支球队、0 个联赛；无比分跳过 0 场\n")) << imp.out;

  LocalGraphStorage store(ojson::object(), w.root.path() / "graph_db_data.json");
  store.connect();
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "阿森纳")->data_quality.tier, "yellow");
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "切尔西")->total, 6);

  ASSERT_EQ(w.run("corvane", {"--cli"}).status, 0);
  ojson rows = (must_read_json(w.archive()))["rows"];
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0]["home"], "阿森纳");
  // Two teams without history get the defaults 1.4 / 1.3; these two have real ones.
  EXPECT_NE(rows[0]["raw_home_lambda"], 1.4);
  EXPECT_NE(rows[0]["raw_away_lambda"], 1.3);
  EXPECT_GT(rows[0]["raw_home_lambda"].get<double>(), rows[0]["raw_away_lambda"].get<double>());
}
