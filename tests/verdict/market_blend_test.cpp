#include "verdict/market_blend.h"

#include "base/json_file.h"
#include "base/json_values.h"
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace corvane {
namespace {

ojson odds(ojson w, ojson d, ojson l) { return ojson{{"win", w}, {"draw", d}, {"lose", l}}; }

// The readings of a feed's pool record, as records.
ojson probs_of(const ojson& pool) { return implied_probability_from_odds(read_odds_triple(pool)).to_json(); }

// Shares given as a record: anything but a number reads as 0.
ImpliedProbs shares(const ojson& p) {
  auto num = [&](const char* k) {
    const ojson& v = json_member(p, k);
    return v.is_number() ? v.get<double>() : 0.0;
  };
  return {num("home"), num("draw"), num("away"), std::nullopt};
}
ojson lambdas_of(const ojson& p) { return implied_lambda_from_odds(shares(p)).to_json(); }
ojson lambdas_on(const ojson& p, double line) { return implied_lambda_from_handicap(shares(p), line).to_json(); }

// The simulation of a score record ("h:a" -> share), or {} when there is nothing to read.
ojson sim_of(const ojson& scores, double line) {
  LabelledShares list;
  for (auto it = scores.begin(); it != scores.end(); ++it) list.emplace_back(it.key(), it.value().get<double>());
  std::optional<HandicapSim> s = simulate_handicap_scores(list, line);
  return s ? s->to_json() : ojson::object();
}

TEST(ImpliedProbability, RemovesTheMarginFromRealOdds) {
  for (const ojson& o : {odds(2.50, 3.20, 2.80), odds("2.50", "3.20", "2.80")}) {
    ojson p = probs_of(o);
    EXPECT_EQ(p.dump(), R"({"home":0.374,"draw":0.2922,"away":0.3339,"water_rate":0.0651})") << o.dump();
  }
}

TEST(ImpliedProbability, UnusableHomeOddsGiveTheFallback) {
  const std::string fallback = R"({"home":0.33,"draw":0.34,"away":0.33})";
  for (const ojson& o : {ojson(), ojson::object(), odds(0, 0, 0), odds(0, 3.2, 2.8), odds("", 3.2, 2.8),
                         odds("abc", 3.2, 2.8), odds(-2.5, 3.2, 2.8), ojson{{"draw", 3.2}, {"lose", 2.8}}}) {
    EXPECT_EQ(probs_of(o).dump(), fallback) << o.dump();
  }
}

TEST(ImpliedProbability, MissingDrawOrThinMarket) {
  // A missing draw price gives the draw nothing and shares the rest.
  ojson p = probs_of(odds(2.0, nullptr, 2.0));
  EXPECT_DOUBLE_EQ(p["home"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(p["draw"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(p["water_rate"].get<double>(), 0.0);
  // Inverses summing below 1 give no negative margin.
  p = probs_of(odds(5, 5, 5));
  EXPECT_DOUBLE_EQ(p["home"].get<double>(), 0.3333);
  EXPECT_DOUBLE_EQ(p["water_rate"].get<double>(), 0.0);
}

// Shares of the independent Poisson grid over 0..10 goals a side, renormalised,
// for a few λ pairs (worked out apart from this code).
struct GridCase {
  double home_lambda, away_lambda;
  double home, away;  // P(home > away), P(home < away)
};
const GridCase GRID_CASES[] = {
    {1.6, 1.1, 0.48957302680133596, 0.26151573093084524},
    {0.7, 2.3, 0.09672293993064186, 0.7346731440921468},
    {3.2, 0.45, 0.893525716512019, 0.027181239061671105},
    {1.3, 1.3, 0.3680429658858878, 0.36804296588588775},
};

TEST(ImpliedLambda, SolvedPairReproducesTheGridItCameFrom) {
  for (const auto& c : GRID_CASES) {
    Lambdas exact = solve_market_lambdas(c.home, c.away);
    EXPECT_NEAR(exact.home, c.home_lambda, 1e-7) << c.home_lambda << "/" << c.away_lambda;
    EXPECT_NEAR(exact.away, c.away_lambda, 1e-7) << c.home_lambda << "/" << c.away_lambda;
    ojson l = lambdas_of(ojson{{"home", c.home}, {"draw", 1 - c.home - c.away}, {"away", c.away}});
    EXPECT_EQ(l, ojson({{"home_lambda", c.home_lambda}, {"away_lambda", c.away_lambda}}));
  }
}

// Shares of the shifted score (home goals + line against away goals) on the
// renormalised 0..10 grid, summed cell by cell.
std::pair<double, double> shifted_shares(double lh, double la, double line) {
  auto pois = [](double lam) {
    std::vector<double> p(11);
    double sum = 0;
    for (int k = 0; k <= 10; ++k)
      sum += p[static_cast<size_t>(k)] = std::exp(-lam) * std::pow(lam, k) / std::tgamma(k + 1);
    for (double& v : p) v /= sum;
    return p;
  };
  const auto h = pois(lh), a = pois(la);
  double home = 0, away = 0;
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      const double p = h[static_cast<size_t>(i)] * a[static_cast<size_t>(j)];
      if (i + line > j) home += p;
      if (i + line < j) away += p;
    }
  return {home, away};
}

TEST(ImpliedLambda, HandicapSharesAreReadOnTheShiftedScore) {
  struct Case {
    double home_lambda, away_lambda, line;
  };
  // Whole lines only: a half line has no draw, so its two shares fix one number.
  const Case cases[] = {{3.1, 0.45, -2}, {1.9, 0.8, -1}, {0.9, 1.7, 1}, {1.4, 1.2, 0}, {0.6, 2.4, 2}};
  for (const auto& c : cases) {
    auto [home, away] = shifted_shares(c.home_lambda, c.away_lambda, c.line);
    Lambdas exact = solve_market_lambdas(home, away, c.line);
    EXPECT_NEAR(exact.home, c.home_lambda, 1e-6) << c.line;
    EXPECT_NEAR(exact.away, c.away_lambda, 1e-6) << c.line;
  }
  // A line of 0 is the plain win/draw/loss market.
  const ojson probs = probs_of(odds(2.10, 3.40, 3.20));
  EXPECT_EQ(lambdas_on(probs, 0), lambdas_of(probs));
  // A home side giving two goals and still the likelier winner on the line is a
  // favourite by more than two goals; the same prices with the line +1 make the
  // away side the stronger.
  const ojson hhad = probs_of(odds(1.62, 4.35, 3.55));
  const ojson gives_two = lambdas_on(hhad, -2);
  EXPECT_GT(gives_two["home_lambda"].get<double>() - gives_two["away_lambda"].get<double>(), 2.0) << gives_two.dump();
  const ojson takes_one = lambdas_on(hhad, 1);
  EXPECT_LT(takes_one["home_lambda"].get<double>(), takes_one["away_lambda"].get<double>()) << takes_one.dump();
}

TEST(ImpliedLambda, OddsGiveTheGoalsTheMarketExpects) {
  struct Case {
    ojson odds;
    double home_lambda, away_lambda;
  };
  const Case cases[] = {
      {odds(2.50, 3.20, 2.80), 1.13, 1.05},  // 0.374 / 0.3339
      {odds(2.10, 3.40, 3.30), 1.35, 1.02},  // 0.4437 / 0.2823
      {odds(2.10, 3.40, 3.20), 1.36, 1.05},
  };
  for (const auto& c : cases) {
    ojson l = lambdas_of(probs_of(c.odds));
    EXPECT_EQ(l, ojson({{"home_lambda", c.home_lambda}, {"away_lambda", c.away_lambda}})) << c.odds.dump();
  }
  // A missing or unreadable share counts as 0.33 (as does the fallback market).
  const ojson fallback_pair = {{"home_lambda", 0.85}, {"away_lambda", 0.85}};
  EXPECT_EQ(lambdas_of(ojson::object()), fallback_pair);
  EXPECT_EQ(lambdas_of(ojson()), fallback_pair);
  EXPECT_EQ(lambdas_of(ojson{{"home", "x"}, {"away", nullptr}}), fallback_pair);
  EXPECT_EQ(lambdas_of(probs_of(ojson::object())), fallback_pair);
}

TEST(ImpliedLambda, ClampedAtBothEnds) {
  struct Case {
    double home, away;  // shares of the grid of the pair in the comment
    double home_lambda, away_lambda;
  };
  const Case cases[] = {
      {0.9822002426069637, 0.0019428635543080677, 4.0, 0.2},  // 4.6 / 0.15
      {0.08490059840066135, 0.10292144883477693, 0.2, 0.2},   // 0.1 / 0.12
      {0.0019428635543080677, 0.9822002426069637, 0.2, 4.0},  // 0.15 / 4.6
  };
  for (const auto& c : cases) {
    ojson l = lambdas_of(ojson{{"home", c.home}, {"away", c.away}});
    EXPECT_EQ(l, ojson({{"home_lambda", c.home_lambda}, {"away_lambda", c.away_lambda}})) << c.home;
  }
}

TEST(ImpliedLambda, MarketsNoGridReachesStillGiveAClampedPair) {
  // No draw price (a draw share of 0) and a draw share below any grid's: the even
  // grid closest to these markets has about 6 goals a side, clamped to 4.0.
  for (const ojson& o : {odds(2.0, nullptr, 2.0), odds(2.0, 12.0, 2.0)}) {
    ojson l = lambdas_of(probs_of(o));
    EXPECT_EQ(l, ojson({{"home_lambda", 4.0}, {"away_lambda", 4.0}})) << o.dump();
  }
  // A missing away price: its share 0 reads as missing (0.33), and 0.7273 + 0.33
  // leave no room for a draw. Still a pair within the clamps.
  ojson l = lambdas_of(probs_of(odds(1.5, 4.0, nullptr)));
  for (const char* side : {"home_lambda", "away_lambda"}) {
    EXPECT_GE(l[side].get<double>(), 0.2) << l.dump();
    EXPECT_LE(l[side].get<double>(), 4.0) << l.dump();
  }
  // The solver itself takes a share of 0 as given: the away λ goes to the floor.
  Lambdas exact = solve_market_lambdas(0.7273, 0.0);
  EXPECT_NEAR(exact.home, 1.3, 0.01);
  EXPECT_LT(exact.away, 1e-6);
}

TEST(BlendLambdas, WithoutAMarketTheModelStandsAlone) {
  EXPECT_EQ(model_only_blend(1.43, 1.04, 0.08, 0.01).to_json().dump(), ojson({{"home_lambda", 1.43},
                                                                              {"away_lambda", 1.04},
                                                                              {"model_weight", 1.0},
                                                                              {"market_weight", 0.0},
                                                                              {"water_rate", 0.08},
                                                                              {"market_confidence", 0.01},
                                                                              {"conf_adjust", 0.0},
                                                                              {"divergence", 0.0}})
                                                                           .dump());
}

TEST(BlendLambdas, WorkedExampleIsClampedToTheModelCeiling) {
  ojson b = blend_lambdas(1.6, 1.2, 0.32, 0.26, "green", "yellow", 0.0651, 0.0818).to_json();
  EXPECT_EQ(b.dump(), ojson({{"home_lambda", 0.99},
                             {"away_lambda", 0.75},
                             {"model_weight", 0.52},
                             {"market_weight", 0.48},
                             {"water_rate", 0.0651},
                             {"market_confidence", 0.0818},
                             {"conf_adjust", 0.1},
                             {"divergence", (1.6 - 0.32) + (1.2 - 0.26)}})
                          .dump());
}

TEST(BlendLambdas, WeightByQualityAndMarketConfidence) {
  struct Case {
    const char* home;
    const char* away;
    double confidence;
    double model_weight;
    double adjust;
  };
  const Case cases[] = {
      {"red", "red", 0.0, 0.2, 0.1},          // undecided market: the market gets 0.8
      {"yellow", "orange", 0.3, 0.21, -0.1},  // 0.3 counts as decided
      {"yellow", "orange", 0.15, 0.31, 0.0},  // 0.15 is neither
      {"red", "red", 0.5, 0.08, -0.1},        // floor
      {"", "unknown", 0.2, 0.3, 0.0},         // any other grade weighs 0.3
  };
  for (const auto& c : cases) {
    ojson b = blend_lambdas(2.0, 1.0, 1.0, 1.0, c.home, c.away, 0.08, c.confidence).to_json();
    EXPECT_DOUBLE_EQ(b["model_weight"].get<double>(), c.model_weight) << c.home << "/" << c.away;
    EXPECT_DOUBLE_EQ(b["conf_adjust"].get<double>(), c.adjust) << c.home << "/" << c.away;
    EXPECT_DOUBLE_EQ(b["home_lambda"].get<double>(), round_to(1.0 + c.model_weight, 2));
  }
}

TEST(HandicapSimulation, WorkedExample) {
  ojson scores = ojson::parse(R"({"2:1":0.5,"1:1":0.3,"0:1":0.2})");
  {
    ojson s = sim_of(scores, -1);
    EXPECT_EQ(s["virtual_scores"].dump(), R"([["1.0:1",50.0],["0.0:1",30.0],["-1.0:1",20.0]])");
    EXPECT_DOUBLE_EQ(s["home_win"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(s["draw"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(s["away_win"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(s["draw_percent"].get<double>(), 50.0);
    EXPECT_EQ(s["favored"], "客");
    EXPECT_DOUBLE_EQ(s["handicap"].get<double>(), -1.0);
  }
  std::vector<std::string> keys;
  ojson s = sim_of(scores, -1);
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"home_win", "draw", "away_win", "win_percent", "draw_percent",
                                            "away_percent", "virtual_scores", "favored", "handicap"}));
}

TEST(HandicapSimulation, ReceivingLineHalfLinesAndMerging) {
  ojson s = sim_of(ojson::parse(R"({"0:1":1.0})"), 1);
  EXPECT_EQ(s["virtual_scores"].dump(), R"([["1.0:1",100.0]])");
  EXPECT_EQ(s["favored"], "平");
  // On -0.5 nothing is level; 1:0 and 2:1 stay distinct virtual scores.
  s = sim_of(ojson::parse(R"({"1:0":0.2,"2:1":0.2,"0:0":0.4,"x:1":0.9,"1:2:3":0.9})"), -0.5);
  EXPECT_EQ(s["virtual_scores"].dump(), R"([["-0.5:0",40.0],["0.5:0",20.0],["1.5:1",20.0]])");
  EXPECT_DOUBLE_EQ(s["draw"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(s["home_win"].get<double>(), 0.5);
  EXPECT_EQ(s["favored"], "主");  // 让胜 and 让负 tie at the top
}

TEST(HandicapSimulation, TiesOfDrawAndLossFavourTheAway) {
  ojson s = sim_of(ojson::parse(R"({"1:1":0.4,"0:1":0.4,"1:0":0.2})"), 0);
  EXPECT_EQ(s["favored"], "客");
}

TEST(HandicapSimulation, NothingToReadGivesAnEmptyRecord) {
  ojson scores = ojson::parse(R"({"1:0":0.5})");
  EXPECT_EQ(sim_of(ojson::object(), -1), ojson::object());
  EXPECT_EQ(sim_of(ojson::parse(R"({"a:b":0.5,"1:0":0.0})"), -1), ojson::object());
  // A goal line of 0 is a line.
  EXPECT_FALSE(sim_of(scores, 0).empty());
}

}  // namespace
}  // namespace corvane
