/*
 * Tests the market-blend functions: removing the bookmaker margin from win/draw/lose odds, goal
 * rates implied by those probabilities, blending model and market goal rates by data grade and
 * market confidence, and shifting a scoreline distribution by a handicap line. Inputs include
 * strings, nulls and malformed keys, and each expectation pins the exact rounded output, so the
 * numbers serve as worked examples.
 */
#include "graph/market_blend.h"

#include "base/numbers.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

ojson odds(ojson w, ojson d, ojson l) { return ojson{{"win", w}, {"draw", d}, {"lose", l}}; }

TEST(ImpliedProbability, RemovesTheMarginFromRealOdds) {
  // Odds given as strings must be read exactly like numeric odds.
  for (const ojson& o : {odds(2.50, 3.20, 2.80), odds("2.50", "3.20", "2.80")}) {
    ojson p = implied_probability_from_odds(o);
    // Inverses 0.4 + 0.3125 + 0.3571 sum to 1.0696; dividing each by that gives 0.374, 0.2922 and
    // 0.3339, and water_rate is 1 − 1/1.0696 ≈ 0.0651.
    EXPECT_EQ(p.dump(), R"({"home":0.374,"draw":0.2922,"away":0.3339,"water_rate":0.0651})") << o.dump();
  }
}

TEST(ImpliedProbability, UnusableHomeOddsGiveTheFallback) {
  const std::string fallback = R"({"home":0.33,"draw":0.34,"away":0.33})";
  // Only the home price decides the fallback here: null, empty, zero, negative, non-numeric or
  // absent home odds all give it, even when draw and lose are usable.
  for (const ojson& o : {ojson(), ojson::object(), odds(0, 0, 0), odds(0, 3.2, 2.8), odds("", 3.2, 2.8),
                         odds("abc", 3.2, 2.8), odds(-2.5, 3.2, 2.8), ojson{{"draw", 3.2}, {"lose", 2.8}}}) {
    // The fallback carries no water_rate key, unlike a computed result.
    EXPECT_EQ(implied_probability_from_odds(o).dump(), fallback) << o.dump();
  }
}

TEST(ImpliedProbability, MissingDrawOrThinMarket) {
  // A missing draw price gives the draw nothing and shares the rest.
  ojson p = implied_probability_from_odds(odds(2.0, nullptr, 2.0));
  // 1/2 + 1/2 is exactly 1, so the margin is zero and home takes half.
  EXPECT_DOUBLE_EQ(p["home"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(p["draw"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(p["water_rate"].get<double>(), 0.0);
  // Inverses summing below 1 give no negative margin.
  p = implied_probability_from_odds(odds(5, 5, 5));
  // Each inverse is 0.2 of a 0.6 total, so each share is 0.3333 and the negative margin is
  // reported as 0.
  EXPECT_DOUBLE_EQ(p["home"].get<double>(), 0.3333);
  EXPECT_DOUBLE_EQ(p["water_rate"].get<double>(), 0.0);
}

TEST(ImpliedLambda, ClosedFormulaTable) {
  struct Case {
    ojson p;
    double lambda;
  };
  // Each row fits −ln(1.1 − p) to two places, floored at 0.2 and capped at 4.0; for example 0.6
  // gives −ln 0.5 ≈ 0.69. Null and text read as the default 0.33.
  const Case cases[] = {{0.33, 0.26}, {0.5, 0.51}, {0.6, 0.69}, {1.0, 2.3}, {0.05, 0.2},
                        {1.09, 4.0}, {1.5, 4.0},  {nullptr, 0.26}, {"x", 0.26}};
  for (const auto& c : cases) {
    ojson probs{{"home", c.p}, {"away", c.p}};
    ojson l = implied_lambda_from_odds(probs);
    EXPECT_DOUBLE_EQ(l["home_lambda"].get<double>(), c.lambda) << c.p.dump();
    EXPECT_DOUBLE_EQ(l["away_lambda"].get<double>(), c.lambda) << c.p.dump();
  }
  EXPECT_EQ(implied_lambda_from_odds(ojson::object()).dump(), R"({"home_lambda":0.26,"away_lambda":0.26})");
}

TEST(BlendLambdas, WorkedExampleIsClampedToTheModelCeiling) {
  ojson b = blend_lambdas(1.6, 1.2, 0.32, 0.26, "green", "yellow", 0.0651, 0.0818);
  // With model weight 0.52, home is 0.52·1.6 + 0.48·0.32 ≈ 0.986, rounded to 0.99, and away
  // 0.52·1.2 + 0.48·0.26 ≈ 0.749, rounded to 0.75.
  EXPECT_EQ(b.dump(),
            ojson({{"home_lambda", 0.99},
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
  // Across these rows the model weight is a grade weight plus conf_adjust, never below 0.08:
  // yellow/orange weighs 0.31, dropping to 0.21 once confidence reaches 0.3.
  const Case cases[] = {
      {"red", "red", 0.0, 0.2, 0.1},        // undecided market: the market gets 0.8
      {"yellow", "orange", 0.3, 0.21, -0.1},  // 0.3 counts as decided
      {"yellow", "orange", 0.15, 0.31, 0.0},  // 0.15 is neither
      {"red", "red", 0.5, 0.08, -0.1},      // floor
      {"", "unknown", 0.2, 0.3, 0.0},       // any other grade weighs 0.3
  };
  for (const auto& c : cases) {
    ojson b = blend_lambdas(2.0, 1.0, 1.0, 1.0, c.home, c.away, 0.08, c.confidence);
    EXPECT_DOUBLE_EQ(b["model_weight"].get<double>(), c.model_weight) << c.home << "/" << c.away;
    EXPECT_DOUBLE_EQ(b["conf_adjust"].get<double>(), c.adjust) << c.home << "/" << c.away;
    // With model 2.0 and market 1.0, the blend is 2w + (1 − w) = 1 + w.
    EXPECT_DOUBLE_EQ(b["home_lambda"].get<double>(), round_to(1.0 + c.model_weight, 2));
  }
}

TEST(HandicapSimulation, WorkedExample) {
  ojson scores = ojson::parse(R"({"2:1":0.5,"1:1":0.3,"0:1":0.2})");
  for (const ojson& line : {ojson(-1), ojson("-1"), ojson(-1.0)}) {
    ojson s = simulate_handicap_scores(scores, line);
    // Adding −1 to home goals turns 2:1 into a level 1.0:1 (draw 0.5), while 1:1 and 0:1 become
    // away wins totalling 0.5.
    EXPECT_EQ(s["virtual_scores"].dump(), R"([["1.0:1",50.0],["0.0:1",30.0],["-1.0:1",20.0]])");
    EXPECT_DOUBLE_EQ(s["home_win"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(s["draw"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(s["away_win"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(s["draw_percent"].get<double>(), 50.0);
    EXPECT_EQ(s["favored"], "客");
    EXPECT_DOUBLE_EQ(s["handicap"].get<double>(), -1.0);
  }
  std::vector<std::string> keys;
  ojson s = simulate_handicap_scores(scores, -1);
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  // The output keeps a fixed key order, which this list pins.
  EXPECT_EQ(keys, (std::vector<std::string>{"home_win", "draw", "away_win", "win_percent", "draw_percent",
                                            "away_percent", "virtual_scores", "favored", "handicap"}));
}

TEST(HandicapSimulation, ReceivingLineHalfLinesAndMerging) {
  ojson s = simulate_handicap_scores(ojson::parse(R"({"0:1":1.0})"), 1);
  EXPECT_EQ(s["virtual_scores"].dump(), R"([["1.0:1",100.0]])");
  EXPECT_EQ(s["favored"], "平");
  // On -0.5 nothing is level; 1:0 and 2:1 stay distinct virtual scores.
  s = simulate_handicap_scores(ojson::parse(R"({"1:0":0.2,"2:1":0.2,"0:0":0.4,"x:1":0.9,"1:2:3":0.9})"), -0.5);
  // Malformed keys are skipped; virtual_scores keep raw percentages sorted by probability, while
  // the outcome shares are divided by the 0.8 that parsed.
  EXPECT_EQ(s["virtual_scores"].dump(), R"([["-0.5:0",40.0],["0.5:0",20.0],["1.5:1",20.0]])");
  EXPECT_DOUBLE_EQ(s["draw"].get<double>(), 0.0);
  // 1:0 and 2:1 give 0.4 of 0.8, so 0.5; the 0:0 share gives away the other 0.5.
  EXPECT_DOUBLE_EQ(s["home_win"].get<double>(), 0.5);
  EXPECT_EQ(s["favored"], "主");  // 让胜 and 让负 tie at the top
}

TEST(HandicapSimulation, TiesOfDrawAndLossFavourTheAway) {
  ojson s = simulate_handicap_scores(ojson::parse(R"({"1:1":0.4,"0:1":0.4,"1:0":0.2})"), 0);
  EXPECT_EQ(s["favored"], "客");
}

TEST(HandicapSimulation, NothingToReadGivesAnEmptyRecord) {
  ojson scores = ojson::parse(R"({"1:0":0.5})");
  for (const ojson& line : {ojson(), ojson("abc"), ojson(""), ojson(true)})
    EXPECT_EQ(simulate_handicap_scores(scores, line), ojson::object()) << line.dump();
  EXPECT_EQ(simulate_handicap_scores(ojson::object(), -1), ojson::object());
  // With the only valid score at zero probability there is nothing to share, so the record is
  // empty.
  EXPECT_EQ(simulate_handicap_scores(ojson::parse(R"({"a:b":0.5,"1:0":0.0})"), -1), ojson::object());
  // A goal line of 0 is a line.
  EXPECT_FALSE(simulate_handicap_scores(scores, 0).empty());
}

}  // namespace
}  // namespace corvane
