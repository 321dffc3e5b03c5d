// The day's run with the fitted Dixon-Coles λ in place of the recipe's.
#include <filesystem>

#include <gtest/gtest.h>

#include "graph/graph_fixture.h"
#include "lambda/daily_run.h"
#include "base/numbers.h"
#include "lambda/score_model.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

struct DcWorld {
  TempDir root;
  ScopedEnv env{"CORVANE_ROOT", root.path().string()};
  ScopedEnv res{"CORVANE_RESOURCES", (root.path() / "none").string()};
  DcWorld() {
    using namespace testing_graph;
    std::vector<Team> teams = {
        {"u1", "Alpha", "阿尔法"}, {"u2", "Beta", "贝塔"}, {"u3", "Gamma", "伽马"}, {"u4", "Delta", "德尔塔"}};
    std::vector<Match> matches;
    const char* uids[] = {"u1", "u2", "u3", "u4"};
    int id = 0;
    // Four rounds in December: Alpha scores freely, Delta hardly at all.
    for (int round = 0; round < 4; ++round)
      for (int h = 0; h < 4; ++h)
        for (int a = 0; a < 4; ++a) {
          if (h == a) continue;
          std::string day = "2026-12-0" + std::to_string(1 + round * 2 + (h + a) % 2);
          matches.push_back({std::to_string(++id), day, uids[h], uids[a], 3 - h, (3 - a) / 2, "联赛甲"});
        }
    write_graph(root.path() / "graph_db_data.json", teams, matches);
  }
  static FeedMatch feed(const std::string& home, const std::string& away, const std::string& day) {
    FeedMatch m;
    m.match_num = "周六001";
    m.league = "联赛甲";
    m.home_team = home;
    m.away_team = away;
    m.match_date = day;
    m.had = {{"win", "1.50"}, {"draw", "4.00"}, {"lose", "6.00"}};
    return m;
  }
};

}  // namespace

TEST(DailyRunLambdaModel, DcRowsCarryTheFittedPairUncalibratedWithTheirRho) {
  DcWorld w;
  std::vector<FeedMatch> list = {DcWorld::feed("Alpha", "Delta", "2026-12-19"),
                                 DcWorld::feed("Alpha", "Delta", "2026-12-01")};
  auto recipe = analyze_feed_matches(list, {LambdaModel::recipe, nullptr, nullptr});
  auto dc = analyze_feed_matches(list, {LambdaModel::dc, nullptr, nullptr});
  ASSERT_EQ(dc.size(), 2u);
  const MatchRow& row = dc[0];
  ASSERT_TRUE(row.summary);
  EXPECT_EQ(row.lambda_model, LambdaModel::dc);
  ASSERT_TRUE(row.model_rho);
  EXPECT_GE(*row.model_rho, -0.25);
  EXPECT_LE(*row.model_rho, 0.25);
  // Not calibrated: the shown λ is the fitted λ.
  EXPECT_EQ(row.home_lambda, row.raw_home_lambda);
  EXPECT_EQ(row.away_lambda, row.raw_away_lambda);
  EXPECT_GT(*row.home_lambda, 2 * *row.away_lambda);
  EXPECT_NE(row.raw_home_lambda, recipe[0].raw_home_lambda);
  EXPECT_TRUE(
      row.report.ends_with("\nλ 模型：Dixon-Coles 拟合（ρ " + format_signed(*row.model_rho, 3) + "），不经校准"))
      << row.report;
  EXPECT_EQ(recipe[0].lambda_model, LambdaModel::recipe);
  EXPECT_EQ(recipe[0].to_json().contains("lambda_model"), false);

  // On the first day nothing is dated earlier: the recipe's pair stays.
  EXPECT_EQ(dc[1].lambda_model, LambdaModel::recipe);
  EXPECT_EQ(dc[1].raw_home_lambda, recipe[1].raw_home_lambda);

  // Archived and rescored, the row stays a dc row with its own ρ.
  MatchRow back = MatchRow::from_json(row.to_json());
  EXPECT_EQ(back.lambda_model, LambdaModel::dc);
  EXPECT_EQ(back.model_rho, row.model_rho);
  rescore_row(back);
  EXPECT_EQ(back.home_lambda, row.home_lambda);
  EXPECT_EQ(back.report, row.report);
}

TEST(DailyRunLambdaModel, TheRunTakesOnlyTheModelItIsGiven) {
  DcWorld w;
  std::vector<FeedMatch> list = {DcWorld::feed("Beta", "Gamma", "2026-12-19")};
  // The setting is read where a program starts, never by the run itself.
  ScopedEnv model("CORVANE_LAMBDA_MODEL", "dc");
  EXPECT_EQ(analyze_feed_matches(list)[0].lambda_model, LambdaModel::recipe);
  EXPECT_EQ(analyze_feed_matches(list, {LambdaModel::dc, nullptr, nullptr})[0].lambda_model, LambdaModel::dc);
}
