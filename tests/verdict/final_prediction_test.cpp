/*
 * Tests make_final_prediction, which turns a blended score grid, blend weights, an optional market
 * reading and each team's data quality into one FinalPrediction. It can also take optional
 * handicap, psychology, context, league and tactics signals. Small builders fill only the inputs a
 * case is about, and predict fixes the weights at 0.3/0.7. The cases pin down several things: the
 * direction pick and its agreement with the market, the confidence grade, what is copied through,
 * the key order of to_json, the wording of each tip and summary, and the order in which warnings
 * are added.
 */
#include "verdict/final_prediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "verdict/market_blend.h"

// Each case names only the inputs it is about; the rest stay empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane {
namespace {

// Builds a DataQuality for one of four tier names, with its label and emoji; the fourth field
// stays empty. looks.at throws std::out_of_range for any other tier, so ConfidenceGrades builds
// its unknown tier directly.
DataQuality quality(const char* tier, int count = 20) {
  static const std::map<std::string, std::pair<const char*, const char*>> looks = {{"green", {"充足", "🟢"}},
                                                                                   {"yellow", {"可接受", "🟡"}},
                                                                                   {"orange", {"不足", "🟠"}},
                                                                                   {"red", {"严重不足", "🔴"}}};
  auto look = looks.at(tier);
  return DataQuality{tier, count, look.first, "", look.second};
}

// Only the three outcome percentages and the over-2.5 share vary. The lambdas, the two top scores
// and the expected total of 2.4 are the values PassThroughAndTips expects to see copied out.
ScoreGrid blended(double h, double d, double a, double over = 50.0) {
  ScoreGrid g;
  g.home_lambda = 1.3;
  g.away_lambda = 1.1;
  g.probabilities = {h, d, a};
  g.top_scores = {{"1:1", 12.0}, {"1:0", 11.0}};
  g.over_25_prob = over;
  g.expected_total_goals = 2.4;
  return g;
}

Blend weights(double model, double market) {
  Blend b;
  b.model_weight = model;
  b.market_weight = market;
  return b;
}

// Market shares are fractions (0.5 is 50%), while the grid holds percentages. An empty water_rate
// marks the reading as fallback shares rather than real odds, which turns off the model-market gap
// line.
MarketReading market(double h, double d, double a, std::optional<double> water_rate = std::nullopt) {
  return MarketReading{ImpliedProbs{h, d, a, water_rate}, ImpliedLambdas{}};
}

// Leaves every optional signal unset, so the result depends only on the grid, the market, the two
// qualities and the market confidence spread.
FinalPrediction predict(const ScoreGrid& b, const std::optional<MarketReading>& m, const DataQuality& hq,
                        const DataQuality& aq, double spread = 0.2) {
  return make_final_prediction({.blended = b,
                                .blend = weights(0.3, 0.7),
                                .market = m,
                                .home_quality = hq,
                                .away_quality = aq,
                                .market_confidence = spread});
}

TEST(FinalPrediction, DirectionsAndAgreement) {
  struct Case {
    ScoreGrid blend;
    std::optional<MarketReading> mkt;
    const char* direction;
    ojson market_direction;
    bool agree;
  };
  // The direction is the grid's top share, and a home/away tie at the top reads as a draw. The
  // market direction becomes JSON null when the market has no single top or is absent, and
  // agreement is then false.
  const Case cases[] = {
      {blended(40, 30, 30), market(0.5, 0.3, 0.2), "主胜", "主胜", true},
      {blended(35, 30, 35), market(0.33, 0.34, 0.33), "平局", "平局", true},  // ties at the top give a draw
      {blended(30, 30, 40), market(0.4, 0.2, 0.4), "客胜", nullptr, false},   // market home/away tie
      {blended(30, 40, 30), std::nullopt, "平局", nullptr, false},            // no market entry
      {blended(30, 30, 40), market(0.2, 0.3, 0.5), "客胜", "客胜", true},
  };
  for (const auto& c : cases) {
    // Read through to_json so that a missing market direction is checked as JSON null and not as
    // an empty string.
    ojson r = predict(c.blend, c.mkt, quality("green"), quality("green")).to_json();
    EXPECT_EQ(r["direction"], c.direction) << c.market_direction;
    EXPECT_EQ(r["market_direction"], c.market_direction) << c.direction;
    EXPECT_EQ(r["model_market_agree"], c.agree) << c.market_direction;
  }
}

TEST(FinalPrediction, ConfidenceGrades) {
  struct Case {
    const char* home;
    const char* away;
    double spread;
    bool agree;
    const char* confidence;
    double avg;
  };
  // The averages show the tier scores: green 4, yellow 3, orange 2, red 1, and an unknown tier
  // also 1. At 4.0, spread 0.2 gives 高 without agreement, while 0.1 gives 中. At 3.5, spread 0.35
  // reaches 高 only when the market agrees. At 2.5, spread 0.3 with agreement still gives 高.
  // Averages of 1.5 and below give 低 even at spread 0.5.
  const Case cases[] = {
      {"green", "green", 0.2, false, "高", 4.0},   {"green", "green", 0.1, false, "中", 4.0},
      {"green", "yellow", 0.2, true, "中", 3.5},   {"green", "yellow", 0.35, true, "高", 3.5},
      {"green", "yellow", 0.35, false, "中", 3.5}, {"yellow", "orange", 0.3, true, "高", 2.5},
      {"red", "orange", 0.5, true, "低", 1.5},     {"red", "other", 0.1, false, "低", 1.0},
  };
  for (const auto& c : cases) {
    DataQuality aq = std::string(c.away) == "other" ? DataQuality{"purple", 0, "", "", ""} : quality(c.away);
    // The agreeing market tops home like the 45/30/25 grid; the other market tops away.
    MarketReading mkt = c.agree ? market(0.5, 0.3, 0.2) : market(0.2, 0.3, 0.5);
    FinalPrediction r = predict(blended(45, 30, 25), mkt, quality(c.home), aq, c.spread);
    EXPECT_EQ(r.confidence, c.confidence) << c.home << "/" << c.away << " " << c.spread;
    EXPECT_DOUBLE_EQ(r.data_quality_avg, c.avg);
  }
}

TEST(FinalPrediction, PassThroughAndTips) {
  // An over-2.5 share of 60.5 gives the over tip. Unset handicap and psychology inputs still leave
  // their keys present, as empty strings or objects.
  ojson r = predict(blended(45, 30, 25, 60.5), market(0.5, 0.3, 0.2), quality("green"), quality("green")).to_json();
  EXPECT_EQ(r["total_tip"], "大球倾向");
  EXPECT_EQ(r["probabilities"].dump(), R"({"home":45.0,"draw":30.0,"away":25.0})");
  EXPECT_EQ(r["top_scores"].dump(), R"([["1:1",12.0],["1:0",11.0]])");
  EXPECT_DOUBLE_EQ(r["expected_total"].get<double>(), 2.4);
  EXPECT_EQ(r["blend_weight"].dump(), R"({"model":0.3,"market":0.7})");
  EXPECT_EQ(r["handicap_tip"], "");
  EXPECT_EQ(r["handicap_sim"], ojson::object());
  EXPECT_EQ(r["psychology_summary"], "");
  EXPECT_EQ(r["psychology"], ojson::object());
  EXPECT_EQ(r["warnings"], ojson::array());
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  // Iterating the record checks the exact order of to_json's keys, not just which keys exist.
  EXPECT_EQ(keys, (std::vector<std::string>{"direction", "confidence", "probabilities", "top_scores", "expected_total",
                                            "total_tip", "handicap_tip", "handicap_sim", "handicap_intent_summary",
                                            "league_trap_summary", "half_full_summary", "total_tactics_summary",
                                            "psychology_summary", "psychology", "model_market_agree",
                                            "market_direction", "warnings", "data_quality_avg", "blend_weight"}));

  // 39.9 gives the under tip, while exactly 40 already counts as balanced, so the under cut is
  // strictly below 40.
  EXPECT_EQ(predict(blended(45, 30, 25, 39.9), std::nullopt, quality("green"), quality("green")).total_tip, "小球倾向");
  EXPECT_EQ(predict(blended(45, 30, 25, 40), std::nullopt, quality("green"), quality("green")).total_tip, "大小球均衡");
  // Without the blend's weights the two count evenly.
  ojson bare = make_final_prediction({.blended = blended(50, 0, 0)}).to_json();
  EXPECT_EQ(bare["blend_weight"].dump(), R"({"model":0.5,"market":0.5})");
}

// The score matrix of a λ pair, 0..6 goals a side.
LabelledShares poisson_matrix(double lh, double la) {
  // Poisson pmf, where tgamma(k + 1) is k!. The 7×7 grid drops the tail above six goals and is not
  // renormalised, so its shares sum to slightly under 1.
  auto pmf = [](double l, int k) { return std::pow(l, k) * std::exp(-l) / std::tgamma(k + 1); };
  LabelledShares m;
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) m.emplace_back(std::to_string(i) + ":" + std::to_string(j), pmf(lh, i) * pmf(la, j));
  return m;
}

TEST(FinalPrediction, HandicapTipWorkedExample) {
  // Home gives one goal on the 1.3/1.1 grid; the assert fixes the draw share the tip text below is
  // built from.
  std::optional<HandicapSim> sim = simulate_handicap_scores(poisson_matrix(1.3, 1.1), -1);
  ASSERT_TRUE(sim.has_value());
  ASSERT_DOUBLE_EQ(sim->draw_percent, 22.5);
  FinalPrediction r = make_final_prediction({.blended = blended(40, 30, 30),
                                             .market = market(0.4, 0.3, 0.3),
                                             .home_quality = quality("green"),
                                             .away_quality = quality("green"),
                                             .handicap_sim = sim});
  // The three percentages print as whole numbers (draw 22.5 shows as 22%). The first three virtual
  // scores show one decimal, and the favoured side comes last. The 59% away share also produces
  // the single warning checked below.
  EXPECT_EQ(r.handicap_tip,
            "让球主让-1球 → 模拟 让胜19%/让平22%/让负59% (0.0:1(13.0%) 0.0:0(11.8%) -1.0:1(10.0%)) 倾向[客]");
  EXPECT_EQ(r.to_json()["handicap_sim"], sim->to_json());
  EXPECT_EQ(r.warnings, std::vector<std::string>{"⚽ 让球后客胜(让负)概率高(59%)，需警惕主队让球后被翻盘"});
}

TEST(FinalPrediction, HandicapTipGoalLines) {
  struct Case {
    double line;
    const char* head;
  };
  // The sign picks the wording: a negative line means home gives, a positive one means home
  // receives, and zero means level. The number prints without trailing zeros, so 2 shows as 2 and
  // 1.25 stays as is.
  const Case cases[] = {{-0.5, "让球主让-0.5球"}, {2, "让球主受让2球"}, {0, "让球平手0球"}, {1.25, "让球主受让1.25球"}};
  for (const auto& c : cases) {
    HandicapSim sim;
    sim.win_percent = 20.0;
    sim.draw_percent = 22.0;
    sim.away_percent = 58.0;
    sim.virtual_scores = {{"0.0:1", 13.0}};
    sim.favored = "客";
    sim.handicap = c.line;
    FinalPrediction r = make_final_prediction({.blended = blended(40, 30, 30),
                                               .home_quality = quality("green"),
                                               .away_quality = quality("green"),
                                               .handicap_sim = sim});
    EXPECT_EQ(r.handicap_tip, std::string(c.head) + " → 模拟 让胜20%/让平22%/让负58% (0.0:1(13.0%)) 倾向[客]");
  }
}

TEST(FinalPrediction, SummariesOfTheSignals) {
  PsychologyGap psych;
  psych.home = {"主胜", 55.0, 45.3, 9.7, "过热"};
  psych.draw = {"平局", 24.4, 28.0, -3.6, "正常"};
  psych.away = {"客胜", 20.5, 20.5, 0.0, "正常"};
  psych.overheated = {"主胜"};
  psych.cold_risk = true;
  psych.summary = "x";
  HalfFull half_full;
  half_full.top_half_full = {{"平胜", 21.7}, {"胜胜", 17.3}};
  half_full.first_goal = "主队";
  TotalTactics totals;
  totals.advice = "预期总进球2.5，大2.5球概率50%，大小球均衡";
  HandicapIntent intent{"谨慎穿盘", 0, 0, 0, "让球-1穿盘意图: …", std::nullopt};
  LeagueTrap trap{{}, "⚠️平局陷阱(中):韩职平局概率偏高，排名接近时易出平局", "中"};
  FinalPrediction r = make_final_prediction({.blended = blended(45, 28, 27),
                                             .market = market(0.55, 0.25, 0.2),
                                             .home_quality = quality("green"),
                                             .away_quality = quality("green"),
                                             .psychology = psych,
                                             .handicap_intent = intent,
                                             .league_trap = trap,
                                             .half_full = half_full,
                                             .total_tactics = totals,
                                             .market_confidence = 0.35});
  // Market and model shares print as whole percents. The gap is labelled hot when positive and
  // cold otherwise, with its size cut to whole points: 9.7 shows as 9 and -3.6 as cold 3. A zero
  // gap counts as cold.
  EXPECT_EQ(r.psychology_summary,
            "主胜: 市场55%/模型45%(热9pt) | 平局: 市场24%/模型28%(冷3pt) | 客胜: 市场20%/模型20%(冷0pt)");
  // Without rhythm text, the summary is built from the first half/full pick, 21.7 printing as 22%.
  // The second call shows that rhythm text, once set, is used as is.
  EXPECT_EQ(r.half_full_summary, "半全场最可能[平胜](22%)");
  EXPECT_EQ(r.total_tactics_summary, totals.advice);
  EXPECT_EQ(r.handicap_intent_summary, "让球-1穿盘意图: …");
  EXPECT_EQ(r.league_trap_summary, trap.trap_warning);
  EXPECT_EQ(r.to_json()["psychology"], psych.to_json());
  // The overheated home outcome yields the psychology warning, and the league trap text follows it
  // verbatim.
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{"🧠 市场对主胜过热追捧，防范冷门（模型概率低于市场）",
                                      trap.trap_warning}));

  half_full.rhythm = "上半场胶着，半全场最可能[平胜]（先主队）";
  r = make_final_prediction({.blended = blended(45, 28, 27),
                             .home_quality = quality("green"),
                             .away_quality = quality("green"),
                             .half_full = half_full});
  EXPECT_EQ(r.half_full_summary, "上半场胶着，半全场最可能[平胜]（先主队）");
}

TEST(FinalPrediction, WarningsInOrder) {
  Blend b = weights(0.3, 0.7);
  b.divergence = 0.874;
  MatchContext ctx;
  ctx.first_leg_found = true;
  ctx.tactical_implication = "首回合客场0-4大胜，次回合坐拥主场，大概率轮换";
  ctx.rotation_risk = "极高";
  HandicapSim sim;
  sim.win_percent = 21.0;
  sim.draw_percent = 22.0;
  sim.away_percent = 21.9;
  sim.favored = "平";
  sim.handicap = -1;
  PsychologyGap psych;
  psych.undervalued = {"平局", "客胜"};
  HandicapIntent intent{"难穿盘", 0, 0, 0, "穿盘意图: 细节", "赢球输盘"};
  LeagueTrap trap{{}, "⚠️大轮换(高):英联赛杯强队常大幅轮换，冷门频出", "高"};
  FinalPrediction r = make_final_prediction({.blended = blended(45, 30, 25),
                                             .blend = b,
                                             .market = market(0.5, 0.3, 0.2, 0.06),
                                             .model = GridProbabilities{38.0, 31.0, 31.0},
                                             .context = ctx,
                                             .home_quality = quality("orange", 4),
                                             .away_quality = quality("green"),
                                             .handicap_sim = sim,
                                             .psychology = psych,
                                             .handicap_intent = intent,
                                             .league_trap = trap,
                                             .market_confidence = 0.3});
  // Warnings are appended in a fixed order. First come weak data per side (only the orange home
  // side here), then the first-leg rotation line and its tactical text. Next come the handicap
  // draw risk (22% with the sim favouring 平), the undervalued outcomes, the intent risk with its
  // detail, and the league trap. Last is the model-market gap on home, 38.0 against 50.0.
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{
                "🟠 主队数据不足（4场）", "⚠️ 首回合大比分领先，次回合大概率轮换",
                "📋 首回合客场0-4大胜，次回合坐拥主场，大概率轮换",
                "⚽ 让平概率高(22%)，若买不让球主胜可能'赢球输盘'，建议关注让平选项",
                "🧠 市场忽略平局、客胜，模型概率高于市场", "🎯 难穿盘风险：穿盘意图: 细节",
                "⚠️大轮换(高):英联赛杯强队常大幅轮换，冷门频出",
                "💡 模型与市场分歧：主胜 模型38.0% / 市场50.0%，相差 12.0 个百分点"}));

  // Both clubs short of data: no divergence warning (avg below 3).
  r = make_final_prediction({.blended = blended(45, 30, 25),
                             .blend = b,
                             .home_quality = quality("yellow", 6),
                             .away_quality = quality("red", 1)});
  // Yellow (3) and red (1) average 2, below 3, so the gap line is skipped even though divergence
  // is set. Only the red side gets a data warning; yellow gets none.
  EXPECT_EQ(r.warnings, std::vector<std::string>{"🔴 客队数据严重不足（1场）"});
}

// The model-market line names the outcome where the two differ most, in
// percentage points, and only against real odds; it never suggests a bet.
TEST(FinalPrediction, ModelMarketGapInPercentagePoints) {
  struct Case {
    std::optional<GridProbabilities> model;
    bool real_odds;
    const char* line;  // nullptr: no line
  };
  const GridProbabilities wide{62.5, 20.0, 17.5};
  // Against a market of 45/30/25, the second row has home and away both 10 points apart and names
  // home, so a tie goes to the earlier outcome. The third row's widest gap is exactly 5 points and
  // gives no line.
  const Case cases[] = {
      {wide, true, "💡 模型与市场分歧：主胜 模型62.5% / 市场45.0%，相差 17.5 个百分点"},
      {GridProbabilities{35.0, 30.0, 35.0}, true, "💡 模型与市场分歧：主胜 模型35.0% / 市场45.0%，相差 10.0 个百分点"},
      {GridProbabilities{50.0, 28.0, 22.0}, true, nullptr},  // 5 points at most
      {wide, false, nullptr},                                // the fallback shares are no market
      {std::nullopt, true, nullptr},
  };
  for (const auto& c : cases) {
    Blend b = weights(0.3, 0.7);
    b.divergence = 2.0;  // the λ distance plays no part
    FinalPrediction r =
        make_final_prediction({.blended = blended(45, 30, 25),
                               .blend = b,
                               .market = market(0.45, 0.3, 0.25, c.real_odds ? std::optional(0.07) : std::nullopt),
                               .model = c.model,
                               .home_quality = quality("green"),
                               .away_quality = quality("yellow")});
    std::vector<std::string> lines;
    for (const auto& text : r.warnings) {
      // Fails if any warning contains the value-bet phrase.
      EXPECT_EQ(text.find("价值投注"), std::string::npos) << text;
      // rfind at position 0 tests whether the text starts with the marker.
      if (text.rfind("💡", 0) == 0) lines.push_back(text);
    }
    if (c.line)
      EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.real_odds;
    else
      EXPECT_TRUE(lines.empty()) << c.real_odds;
  }
}

}  // namespace
}  // namespace corvane
