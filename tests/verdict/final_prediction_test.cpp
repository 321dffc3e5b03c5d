#include "verdict/final_prediction.h"

#include <gtest/gtest.h>

#include <cmath>

#include "verdict/market_blend.h"

namespace corvane {
namespace {

ojson quality(const char* tier, int count = 20) {
  static const std::map<std::string, std::pair<const char*, const char*>> looks = {{"green", {"充足", "🟢"}},
                                                                                   {"yellow", {"可接受", "🟡"}},
                                                                                   {"orange", {"不足", "🟠"}},
                                                                                   {"red", {"严重不足", "🔴"}}};
  auto look = looks.at(tier);
  return ojson{{"tier", tier}, {"match_count", count}, {"rating", look.first}, {"warning", ""}, {"icon", look.second}};
}

ojson blended(double h, double d, double a, double over = 50.0) {
  return ojson{{"home_lambda", 1.3},
               {"away_lambda", 1.1},
               {"probabilities", {{"home", h}, {"draw", d}, {"away", a}}},
               {"top_scores", ojson::array({ojson::array({"1:1", 12.0}), ojson::array({"1:0", 11.0})})},
               {"over_25_prob", over},
               {"expected_total_goals", 2.4},
               {"divergence", 0.1},
               {"model_weight", 0.3},
               {"market_weight", 0.7}};
}

ojson market(double h, double d, double a) {
  return ojson{{"implied_probs", {{"home", h}, {"draw", d}, {"away", a}}},
               {"implied_lambdas", {{"home_lambda", 1.0}, {"away_lambda", 1.0}}}};
}

const ojson kNoContext = ojson{{"first_leg_found", false}, {"tactical_implication", ""}, {"rotation_risk", "无"}};

ojson predict(const ojson& b, const ojson& m, const ojson& hq, const ojson& aq, double spread = 0.2) {
  return _make_final_prediction({.blended = b,
                                 .market = m,
                                 .context = kNoContext,
                                 .home_quality = hq,
                                 .away_quality = aq,
                                 .market_confidence = spread});
}

TEST(FinalPrediction, DirectionsAndAgreement) {
  struct Case {
    ojson blend, mkt;
    const char* direction;
    ojson market_direction;
    bool agree;
  };
  const Case cases[] = {
      {blended(40, 30, 30), market(0.5, 0.3, 0.2), "主胜", "主胜", true},
      {blended(35, 30, 35), market(0.33, 0.34, 0.33), "平局", "平局", true},  // ties at the top give a draw
      {blended(30, 30, 40), market(0.4, 0.2, 0.4), "客胜", nullptr, false},   // market home/away tie
      {blended(30, 40, 30), ojson{{"implied_probs", ojson::object()}}, "平局", nullptr, false},
      {blended(30, 30, 40), market(0.2, 0.3, 0.5), "客胜", "客胜", true},
  };
  for (const auto& c : cases) {
    ojson r = predict(c.blend, c.mkt, quality("green"), quality("green"));
    EXPECT_EQ(r["direction"], c.direction) << c.mkt.dump();
    EXPECT_EQ(r["market_direction"], c.market_direction) << c.mkt.dump();
    EXPECT_EQ(r["model_market_agree"], c.agree) << c.mkt.dump();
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
  const Case cases[] = {
      {"green", "green", 0.2, false, "高", 4.0},   {"green", "green", 0.1, false, "中", 4.0},
      {"green", "yellow", 0.2, true, "中", 3.5},   {"green", "yellow", 0.35, true, "高", 3.5},
      {"green", "yellow", 0.35, false, "中", 3.5}, {"yellow", "orange", 0.3, true, "高", 2.5},
      {"red", "orange", 0.5, true, "低", 1.5},     {"red", "other", 0.1, false, "低", 1.0},
  };
  for (const auto& c : cases) {
    ojson hq = std::string(c.away) == "other" ? ojson{{"tier", "purple"}} : quality(c.away);
    ojson mkt = c.agree ? market(0.5, 0.3, 0.2) : market(0.2, 0.3, 0.5);
    ojson r = predict(blended(45, 30, 25), mkt, quality(c.home), hq, c.spread);
    EXPECT_EQ(r["confidence"], c.confidence) << c.home << "/" << c.away << " " << c.spread;
    EXPECT_DOUBLE_EQ(r["data_quality_avg"].get<double>(), c.avg);
  }
}

TEST(FinalPrediction, PassThroughAndTips) {
  ojson r = predict(blended(45, 30, 25, 60.5), market(0.5, 0.3, 0.2), quality("green"), quality("green"));
  EXPECT_EQ(r["total_tip"], "大球倾向");
  EXPECT_EQ(r["probabilities"], blended(45, 30, 25)["probabilities"]);
  EXPECT_EQ(r["top_scores"], blended(45, 30, 25)["top_scores"]);
  EXPECT_DOUBLE_EQ(r["expected_total"].get<double>(), 2.4);
  EXPECT_EQ(r["blend_weight"].dump(), R"({"model":0.3,"market":0.7})");
  EXPECT_EQ(r["handicap_tip"], "");
  EXPECT_EQ(r["handicap_sim"], ojson::object());
  EXPECT_EQ(r["psychology_summary"], "");
  EXPECT_EQ(r["warnings"], ojson::array());
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"direction", "confidence", "probabilities", "top_scores", "expected_total",
                                            "total_tip", "handicap_tip", "handicap_sim", "handicap_intent_summary",
                                            "league_trap_summary", "half_full_summary", "total_tactics_summary",
                                            "psychology_summary", "psychology", "model_market_agree",
                                            "market_direction", "warnings", "data_quality_avg", "blend_weight"}));

  EXPECT_EQ(predict(blended(45, 30, 25, 39.9), ojson(), quality("green"), quality("green"))["total_tip"], "小球倾向");
  EXPECT_EQ(predict(blended(45, 30, 25, 40), ojson(), quality("green"), quality("green"))["total_tip"], "大小球均衡");
  ojson bare = predict(ojson{{"probabilities", {{"home", 50}}}}, ojson(), quality("green"), quality("green"));
  EXPECT_EQ(bare["blend_weight"].dump(), R"({"model":0.5,"market":0.5})");
}

// The score matrix of a λ pair, 0..6 goals a side.
ojson poisson_matrix(double lh, double la) {
  auto pmf = [](double l, int k) { return std::pow(l, k) * std::exp(-l) / std::tgamma(k + 1); };
  ojson m = ojson::object();
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) m[std::to_string(i) + ":" + std::to_string(j)] = pmf(lh, i) * pmf(la, j);
  return m;
}

TEST(FinalPrediction, HandicapTipWorkedExample) {
  ojson sim = simulate_handicap_scores(poisson_matrix(1.3, 1.1), -1);
  ASSERT_DOUBLE_EQ(sim["draw_percent"].get<double>(), 22.5);
  ojson r = _make_final_prediction({.blended = blended(40, 30, 30),
                                    .market = market(0.4, 0.3, 0.3),
                                    .context = kNoContext,
                                    .home_quality = quality("green"),
                                    .away_quality = quality("green"),
                                    .handicap = -1,
                                    .handicap_sim = sim});
  EXPECT_EQ(r["handicap_tip"],
            "让球主让-1球 → 模拟 让胜19%/让平22%/让负59% (0.0:1(13.0%) 0.0:0(11.8%) -1.0:1(10.0%)) 倾向[客]");
  EXPECT_EQ(r["handicap_sim"], sim);
  EXPECT_EQ(r["warnings"], ojson({"⚽ 让球后客胜(让负)概率高(59%)，需警惕主队让球后被翻盘"}));
}

TEST(FinalPrediction, HandicapTipGoalLines) {
  struct Case {
    ojson sim_line, arg_line;
    const char* head;
  };
  const Case cases[] = {
      {-0.5, nullptr, "让球主让-0.5球"}, {2, nullptr, "让球主受让2球"},     {0, nullptr, "让球平手0球"},
      {nullptr, 1.0, "让球主受让1球"},   {"abc", nullptr, "让球让球abc球"},
  };
  for (const auto& c : cases) {
    ojson sim{{"win_percent", 20.0},
              {"draw_percent", 22.0},
              {"away_percent", 58.0},
              {"virtual_scores", ojson::array({ojson::array({"0.0:1", 13.0})})},
              {"favored", "客"}};
    if (!c.sim_line.is_null()) sim["handicap"] = c.sim_line;
    ojson r = _make_final_prediction({.blended = blended(40, 30, 30),
                                      .context = kNoContext,
                                      .home_quality = quality("green"),
                                      .away_quality = quality("green"),
                                      .handicap = c.arg_line,
                                      .handicap_sim = sim});
    EXPECT_EQ(r["handicap_tip"], std::string(c.head) + " → 模拟 让胜20%/让平22%/让负58% (0.0:1(13.0%)) 倾向[客]");
  }
}

TEST(FinalPrediction, SummariesOfTheSignals) {
  ojson psych{
      {"gaps",
       {{"home", {{"outcome", "主胜"}, {"market_percent", 55.0}, {"model_percent", 45.3}, {"gap_percent", 9.7}}},
        {"draw", {{"outcome", "平局"}, {"market_percent", 24.4}, {"model_percent", 28.0}, {"gap_percent", -3.6}}},
        {"away", {{"outcome", "客胜"}, {"market_percent", 20.5}, {"model_percent", 20.5}, {"gap_percent", 0.0}}}}},
      {"overheated", {"主胜"}},
      {"undervalued", ojson::array()},
      {"cold_risk", true},
      {"summary", "x"}};
  ojson half_full{{"top_half_full", ojson::array({ojson::array({"平胜", 21.7}), ojson::array({"胜胜", 17.3})})},
                  {"first_goal", "主队"}};
  ojson totals{{"advice", "预期总进球2.5，大2.5球概率50%，大小球均衡"}};
  ojson intent{{"intent", "谨慎穿盘"}, {"detail", "让球-1穿盘意图: …"}, {"risk", nullptr}};
  ojson trap{{"traps", ojson::array()},
             {"trap_warning", "⚠️平局陷阱(中):韩职平局概率偏高，排名接近时易出平局"}};
  ojson r = _make_final_prediction({.blended = blended(45, 28, 27),
                                    .market = market(0.55, 0.25, 0.2),
                                    .context = kNoContext,
                                    .home_quality = quality("green"),
                                    .away_quality = quality("green"),
                                    .handicap_sim = ojson::object(),
                                    .psychology = psych,
                                    .handicap_intent = intent,
                                    .league_trap = trap,
                                    .half_full = half_full,
                                    .total_tactics = totals,
                                    .market_confidence = 0.35});
  EXPECT_EQ(r["psychology_summary"],
            "主胜: 市场55%/模型45%(热9pt) | 平局: 市场24%/模型28%(冷3pt) | 客胜: 市场20%/模型20%(冷0pt)");
  EXPECT_EQ(r["half_full_summary"], "半全场最可能[平胜](22%)");
  EXPECT_EQ(r["total_tactics_summary"], totals["advice"]);
  EXPECT_EQ(r["handicap_intent_summary"], "让球-1穿盘意图: …");
  EXPECT_EQ(r["league_trap_summary"], trap["trap_warning"]);
  EXPECT_EQ(r["psychology"], psych);
  EXPECT_EQ(r["warnings"], ojson({"🧠 市场对主胜过热追捧，防范冷门（模型概率低于市场）",
                                  trap["trap_warning"]}));

  half_full["rhythm"] = "上半场胶着，半全场最可能[平胜]（先主队）";
  r = _make_final_prediction({.blended = blended(45, 28, 27),
                              .context = kNoContext,
                              .home_quality = quality("green"),
                              .away_quality = quality("green"),
                              .half_full = half_full});
  EXPECT_EQ(r["half_full_summary"], "上半场胶着，半全场最可能[平胜]（先主队）");
}

TEST(FinalPrediction, WarningsInOrder) {
  ojson b = blended(45, 30, 25);
  b["divergence"] = 0.874;
  ojson ctx{{"first_leg_found", true},
            {"tactical_implication", "首回合客场0-4大胜，次回合坐拥主场，大概率轮换"},
            {"rotation_risk", "极高"}};
  ojson sim{{"win_percent", 21.0}, {"draw_percent", 22.0}, {"away_percent", 21.9}, {"virtual_scores", ojson::array()},
            {"favored", "平"},     {"handicap", -1}};
  ojson psych{{"overheated", ojson::array()}, {"undervalued", {"平局", "客胜"}}, {"cold_risk", false}};
  ojson intent{{"intent", "难穿盘"}, {"detail", "穿盘意图: 细节"}, {"risk", "赢球输盘"}};
  ojson trap{{"trap_warning", "⚠️大轮换(高):英联赛杯强队常大幅轮换，冷门频出"}};
  ojson mkt = market(0.5, 0.3, 0.2);
  mkt["implied_probs"]["water_rate"] = 0.06;
  ojson r = _make_final_prediction({.blended = b,
                                    .market = mkt,
                                    .model = {{"home", 38.0}, {"draw", 31.0}, {"away", 31.0}},
                                    .context = ctx,
                                    .home_quality = quality("orange", 4),
                                    .away_quality = quality("green"),
                                    .handicap = -1,
                                    .handicap_sim = sim,
                                    .psychology = psych,
                                    .handicap_intent = intent,
                                    .league_trap = trap,
                                    .market_confidence = 0.3});
  EXPECT_EQ(r["warnings"],
            ojson({"🟠 主队数据不足（4场）", "⚠️ 首回合大比分领先，次回合大概率轮换",
                   "📋 首回合客场0-4大胜，次回合坐拥主场，大概率轮换",
                   "⚽ 让平概率高(22%)，若买不让球主胜可能'赢球输盘'，建议关注让平选项",
                   "🧠 市场忽略平局、客胜，模型概率高于市场", "🎯 难穿盘风险：穿盘意图: 细节",
                   "⚠️大轮换(高):英联赛杯强队常大幅轮换，冷门频出",
                   "💡 模型与市场分歧：主胜 模型38.0% / 市场50.0%，相差 12.0 个百分点"}));

  // Both clubs short of data: no divergence warning (avg below 3).
  r = _make_final_prediction(
      {.blended = b, .context = kNoContext, .home_quality = quality("yellow", 6), .away_quality = quality("red", 1)});
  EXPECT_EQ(r["warnings"], ojson({"🔴 客队数据严重不足（1场）"}));
}

// The model-market line names the outcome where the two differ most, in
// percentage points, and only against real odds; it never suggests a bet.
TEST(FinalPrediction, ModelMarketGapInPercentagePoints) {
  struct Case {
    ojson model;
    bool real_odds;
    const char* line;  // nullptr: no line
  };
  const ojson wide = {{"home", 62.5}, {"draw", 20.0}, {"away", 17.5}};
  const Case cases[] = {
      {wide, true, "💡 模型与市场分歧：主胜 模型62.5% / 市场45.0%，相差 17.5 个百分点"},
      {{{"home", 35.0}, {"draw", 30.0}, {"away", 35.0}},
       true,
       "💡 模型与市场分歧：主胜 模型35.0% / 市场45.0%，相差 10.0 个百分点"},
      {{{"home", 50.0}, {"draw", 28.0}, {"away", 22.0}}, true, nullptr},  // 5 points at most
      {wide, false, nullptr},                                             // the fallback shares are no market
      {ojson::object(), true, nullptr},
  };
  for (const auto& c : cases) {
    ojson mkt = market(0.45, 0.3, 0.25);
    if (c.real_odds) mkt["implied_probs"]["water_rate"] = 0.07;
    ojson b = blended(45, 30, 25);
    b["divergence"] = 2.0;  // the λ distance plays no part
    ojson r = _make_final_prediction({.blended = b,
                                      .market = mkt,
                                      .model = c.model,
                                      .context = kNoContext,
                                      .home_quality = quality("green"),
                                      .away_quality = quality("yellow")});
    std::vector<std::string> lines;
    for (const auto& w : r["warnings"]) {
      const std::string text = w.get<std::string>();
      EXPECT_EQ(text.find("价值投注"), std::string::npos) << text;
      if (text.rfind("💡", 0) == 0) lines.push_back(text);
    }
    if (c.line)
      EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.model.dump();
    else
      EXPECT_TRUE(lines.empty()) << c.model.dump();
  }
}

}  // namespace
}  // namespace corvane
