// Where a row's λ came from: the market's pair where the graph is silent, the
// source kept in archives, shown in reports, and calibration only for the recipe.
#include <gtest/gtest.h>

#include "base/json_file.h"
#include "lambda/calibration.h"
#include "lambda/market_lambda.h"
#include "lambda/match_row.h"
#include "lambda/row_fixture.h"
#include "lambda/score_model.h"
#include "support/temp_dir.h"
#include "verdict/market_blend.h"

using namespace corvane;
using namespace corvane::testing_rows;

namespace {

// Builds a pool object with win, draw and lose price strings in the shape read_odds_triple reads.
ojson pool(ojson w, ojson d, ojson l) { return ojson{{"win", w}, {"draw", d}, {"lose", l}}; }

}  // namespace

// The win/draw/loss pool is used when all three of its prices read. Otherwise the handicap pool is
// used, and only at a whole goal line. Expected pairs are built with the same helpers.
TEST(MarketLambdas, WinDrawLossFirstThenTheHandicapAtAWholeLine) {
  const ojson had = pool("1.50", "3.85", "5.20");
  const ojson hhad = pool("1.62", "4.35", "3.55");
  const ojson had_pair = implied_lambda_from_odds(implied_probability_from_odds(read_odds_triple(had))).to_json();
  const ojson hhad_pair =
      implied_lambda_from_handicap(implied_probability_from_odds(read_odds_triple(hhad)), -2).to_json();
  struct Case {
    const char* what;
    ojson had, hhad;
    std::optional<double> line;
    const char* pool;  // nullptr: no market
  };
  // An empty, unreadable or "0" price makes a pool unusable. A missing or half line rules out the
  // handicap pool.
  const Case cases[] = {
      {"both pools", had, hhad, -2.0, "had"},
      {"handicap only", ojson::object(), hhad, -2.0, "hhad"},
      {"a win/draw/loss price missing", pool("1.50", "", "5.20"), hhad, -2.0, "hhad"},
      {"unreadable prices", pool("x", "3.85", "5.20"), hhad, -2.0, "hhad"},
      {"handicap without a line", ojson::object(), hhad, std::nullopt, nullptr},
      {"half line", ojson::object(), hhad, -1.5, nullptr},
      {"neither", ojson::object(), ojson::object(), -2.0, nullptr},
      {"handicap prices missing", ojson::object(), pool("1.62", "0", "3.55"), -2.0, nullptr},
  };
  for (const auto& c : cases) {
    auto m = market_lambdas(c.had, c.hhad, c.line);
    if (!c.pool) {
      EXPECT_FALSE(m) << c.what;
      continue;
    }
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->source.kind, LambdaSourceKind::odds) << c.what;
    EXPECT_EQ(m->source.pool, c.pool) << c.what;
    // The expected pair is chosen by the pool the case names.
    const ojson& want = std::string(c.pool) == "had" ? had_pair : hhad_pair;
    EXPECT_EQ(m->home, want["home_lambda"].get<double>()) << c.what;
    EXPECT_EQ(m->away, want["away_lambda"].get<double>()) << c.what;
    // A goal line is recorded only when the handicap pool supplied the pair.
    EXPECT_EQ(m->source.goal_line, std::string(c.pool) == "hhad" ? c.line : std::nullopt) << c.what;
  }
}

TEST(LambdaSourceRecord, KeptInTheRowAndReadTolerantly) {
  LambdaSource odds{LambdaSourceKind::odds, 0, "hhad", -2.0};
  // Each kind serialises only its own keys: the graph its match count, odds their pool and line,
  // the default just its kind.
  const std::pair<LambdaSource, std::string> cases[] = {
      {LambdaSource::graph(12), R"({"kind":"graph","matches":12})"},
      {odds, R"({"kind":"odds","pool":"hhad","goal_line":-2.0})"},
      {LambdaSource::fallback(), R"({"kind":"default"})"},
  };
  for (const auto& [source, text] : cases) {
    MatchRow row = analysed("周五001", "甲", "乙", 1.6, 1.1);
    row.lambda_source = source;
    ojson j = row.to_json();
    // An indent of -1 gives the compact one-line text compared here.
    EXPECT_EQ(dump_json(j["lambda_source"], -1), text);
    // After the row's own keys.
    auto it = j.find("error");
    ASSERT_NE(it, j.end());
    // ojson keeps insertion order, so lambda_source must come right after the row's last own key,
    // error.
    EXPECT_EQ((++it).key(), "lambda_source");
    // The source, and the whole JSON, must survive a trip through text.
    MatchRow back = MatchRow::from_json(ojson::parse(dump_json(j)));
    EXPECT_EQ(back.lambda_source, source) << text;
    EXPECT_EQ(back.to_json(), j);
  }
  // Older archives carry no source; an unknown kind is none as well.
  MatchRow old = analysed("周五001", "甲", "乙", 1.6, 1.1);
  EXPECT_FALSE(old.to_json().contains("lambda_source"));
  EXPECT_FALSE(MatchRow::from_json(old.to_json()).lambda_source);
  // An unknown kind, a missing kind, a bare string or null reads as no source instead of failing
  // the row.
  for (const char* stored : {R"({"kind":"crystal_ball"})", R"({"matches":3})", R"("graph")", "null"}) {
    ojson j = old.to_json();
    j["lambda_source"] = ojson::parse(stored);
    EXPECT_FALSE(MatchRow::from_json(j).lambda_source) << stored;
  }
}

TEST(LambdaSourceRecord, ReportsSayWhereTheLambdaCameFrom) {
  MatchRow row = analysed("周五001", "甲", "乙", 1.6, 1.1, -2.0);
  // A row with no source shows its report unchanged.
  EXPECT_EQ(shown_report(row), row.report);  // an older row: nothing to say
  const std::pair<LambdaSource, std::string> cases[] = {
      {LambdaSource::graph(12), "λ 来源：图库 12 场（两队中样本较少一方的场数）"},
      {{LambdaSourceKind::odds, 0, "had", std::nullopt}, "λ 来源：赔率（图库无此队记录，由胜平负赔率反推，未经校准）"},
      {{LambdaSourceKind::odds, 0, "hhad", -2.0}, "λ 来源：赔率（图库无此队记录，由让球-2 赔率反推，未经校准）"},
      {LambdaSource::fallback(), "λ 来源：默认（图库无此队记录，也没有可用赔率，λ 仅供参考）"},
  };
  for (const auto& [source, line] : cases) {
    row.lambda_source = source;
    // Exactly one newline, then the source line, is added after the stored report.
    EXPECT_EQ(shown_report(row), row.report + "\n" + line);
  }
  // label() is the short form, without the explanation in parentheses.
  EXPECT_EQ(LambdaSource::graph(7).label(), "图库 7 场");
  EXPECT_EQ((LambdaSource{LambdaSourceKind::odds, 0, "had", std::nullopt}.label()), "赔率");
  EXPECT_EQ(LambdaSource::fallback().label(), "默认");
}

TEST(LambdaSourceRecord, RescoringCalibratesTheRecipeButNotTheMarket) {
  TempDir root;
  ScopedEnv env("CORVANE_ROOT", root.path().string());
  // A market row as the daily run writes it: its λ are the market's, uncalibrated.
  MatchRow market = analysed("周五202", "甲", "乙", 2.9, 0.4, -2.0);
  // Copies the raw pair into the calibrated one, as a market row is stored uncalibrated.
  market.home_lambda = market.raw_home_lambda;
  market.away_lambda = market.raw_away_lambda;
  market.lambda_source = LambdaSource{LambdaSourceKind::odds, 0, "hhad", -2.0};
  // An odds-sourced row must keep its λ, and gd stays 2.9 − 0.4 = 2.5.
  rescore_row(market);
  EXPECT_EQ(market.home_lambda, 2.9);
  EXPECT_EQ(market.away_lambda, 0.4);
  EXPECT_EQ(market.gd, 2.5);

  // A graph row and a default row go through the calibration again.
  for (const LambdaSource& source : {LambdaSource::graph(20), LambdaSource::fallback()}) {
    MatchRow graph = analysed("周五201", "甲", "乙", 2.9, 0.4, -2.0);
    graph.lambda_source = source;
    // The expected pair is computed for the row's league and compared after rounding to two
    // decimals.
    auto [h, a] = calibrate_lambdas(2.9, 0.4, std::nullopt, graph.league);
    rescore_row(graph);
    EXPECT_EQ(graph.home_lambda, round_to(h, 2));
    EXPECT_EQ(graph.away_lambda, round_to(a, 2));
    // Makes sure calibration really changed the value, so the equality above is not trivially met.
    EXPECT_NE(graph.home_lambda, 2.9);
  }
}
