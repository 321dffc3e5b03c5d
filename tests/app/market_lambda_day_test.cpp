// A day of national teams the graph has never seen (a fresh install, no graph):
// the real corvane run reads every match the market prices from its odds, as
// the one-match analyzer does, and says where each row's λ came from.
#include <array>
#include <filesystem>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "lambda/match_row.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const fs::path FIXTURE = fs::path(CORVANE_FIXTURES_DIR) / "day_market" / "mix.json";

std::map<std::string, std::string> env_of(const TempDir& root, const FakeLotteryServer* server = nullptr) {
  std::map<std::string, std::string> env = {{"CORVANE_ROOT", root.path().string()},
                                            {"CORVANE_RESOURCES", (root.path() / "resources").string()}};
  if (server) {
    env["CORVANE_API_HOST"] = server->base_url();
    env["CORVANE_SITE_HOST"] = server->base_url();
  }
  return env;
}

// The market λ pair that corvane-analyze prints for these odds.
std::pair<double, double> analyzer_market_lambdas(const std::string& home, const std::string& away,
                                                  const std::string& win, const std::string& draw,
                                                  const std::string& lose) {
  TempDir root;
  ProcessResult r =
      run_process(bin_path("corvane-analyze"),
                  {home, away, "--odds-win", win, "--odds-draw", draw, "--odds-lose", lose}, env_of(root));
  EXPECT_EQ(r.status, 0) << r.err;
  static const std::regex line("💰 赔率隐含\n    λ 主=([0-9.]+)  客=([0-9.]+)\n");
  std::smatch m;
  if (!std::regex_search(r.out, m, line)) {
    ADD_FAILURE() << r.out;
    return {0, 0};
  }
  return {std::stod(m[1].str()), std::stod(m[2].str())};
}

}  // namespace

TEST(MarketLambdaDay, AnEmptyGraphReadsTheDayFromTheOdds) {
  TempDir root;
  FakeLotteryServer server{false};
  server.set_onsale(FakeLotteryServer::MIX_POOLS, must_read_json(FIXTURE));
  ProcessResult r = run_process(bin_path("corvane"), {"--cli"}, env_of(root, &server));
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  ojson archive =
      must_read_json(root.path() / "exports" / "lambda_reports" / ("lambda_" + *day_compact(today_iso()) + ".json"));
  std::map<std::string, MatchRow> rows;
  for (const auto& j : archive["rows"]) rows[j["match_num"].get<std::string>()] = MatchRow::from_json(j);
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& [num, row] : rows) {
    ASSERT_TRUE(row.usable()) << num << " " << row.error;
    ASSERT_TRUE(row.lambda_source) << num;
    // Every report is printed with the line that says where its λ came from.
    EXPECT_NE(r.out.find(shown_report(row) + "\n" + std::string(72, '-') + "\n"), std::string::npos) << num;
  }

  // Win/draw/loss odds: the analyzer's market λ for the same prices.
  const std::pair<const char*, std::array<const char*, 5>> priced[] = {
      {"周五201", {"挪威", "冰岛", "1.50", "3.85", "5.20"}},
      {"周五204", {"威尔士", "格鲁吉亚", "2.45", "3.10", "2.75"}},
  };
  for (const auto& [num, m] : priced) {
    const MatchRow& row = rows[num];
    EXPECT_EQ(row.lambda_source->label(), "赔率") << num;
    EXPECT_EQ(row.lambda_source->pool, "had") << num;
    auto [h, a] = analyzer_market_lambdas(m[0], m[1], m[2], m[3], m[4]);
    EXPECT_NEAR(*row.home_lambda, h, 0.01) << num;
    EXPECT_NEAR(*row.away_lambda, a, 0.01) << num;
  }

  // Only the handicap pool on sale, the home side giving two goals.
  const MatchRow& deep = rows["周五202"];
  EXPECT_EQ(deep.lambda_source->pool, "hhad");
  EXPECT_GT(*deep.gd, 1.0);
  EXPECT_TRUE(deep.who.starts_with("主队略占优")) << deep.who;

  // Neither pool: the only row at the defaults.
  EXPECT_EQ(rows["周五203"].lambda_source->label(), "默认");
  EXPECT_NE(r.out.find("λ 来源：默认"), std::string::npos);
  EXPECT_NE(r.err.find("提示：图库中没有球队“塞浦路斯”的比赛记录，按默认值分析"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("提示：图库中没有球队“葡萄牙”的比赛记录，按赔率分析"), std::string::npos) << r.err;
}
