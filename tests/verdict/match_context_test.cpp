#include "verdict/match_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/local_time.h"

namespace corvane {
namespace {

using Matches = std::vector<ojson>;

// The context step over stored match records, as the store hands them over.
ojson context_of(const Matches& home, const Matches& away, const std::string& home_name, const std::string& away_name,
                 const std::optional<std::string>& match_date, const NameNormalizeFn& norm,
                 const std::string& today = "") {
  return extract_match_context(past_matches_of(home), past_matches_of(away), home_name, away_name, match_date, norm,
                               today);
}

ojson grid(double h, double d, double a, double over = 50.0, double expected = 2.5) {
  return ojson{{"probabilities", {{"home", h}, {"draw", d}, {"away", a}}},
               {"over_25_prob", over},
               {"expected_total_goals", expected}};
}

TEST(HalfFull, WorkedExample) {
  ojson r = predict_half_full(grid(50, 25, 25), ojson{{"home_lambda", 1.6}, {"away_lambda", 1.1}});
  EXPECT_EQ(r.dump(), ojson({{"top_half_full", ojson::array({ojson::array({"平胜", 21.7}), ojson::array({"胜胜", 17.3}), ojson::array({"负胜", 11.0})})},
                              {"first_goal", "主队"},
                              {"rhythm", "上半场胶着，半全场最可能[平胜]（先主队）"},
                              {"most_likely", "平胜"},
                              {"half_win_percent", 34.6},
                              {"half_draw_percent", 43.4},
                              {"half_away_percent", 22.0}})
                          .dump());
}

TEST(HalfFull, LeadsAndFallbacks) {
  ojson r = predict_half_full(grid(70, 20, 10), ojson{{"home_lambda", 3.5}, {"away_lambda", 0.3}});
  EXPECT_EQ(r["rhythm"], "主队上半场占优，半全场最可能[胜胜]（先主队）");
  r = predict_half_full(grid(10, 20, 70), ojson{{"home_lambda", 0.3}, {"away_lambda", 3.5}});
  EXPECT_EQ(r["rhythm"], "客队上半场占优，半全场最可能[负负]（先客队）");
  // Without a raw model the half-time λ are 1.3 and 1.1 × 0.45: too close to call.
  r = predict_half_full(grid(40, 30, 30), ojson());
  EXPECT_EQ(r["first_goal"], "胶着(双方接近)");
  EXPECT_EQ(predict_half_full(ojson{{"probabilities", ojson::object()}}, ojson()), ojson::object());
  EXPECT_EQ(predict_half_full(ojson::object(), ojson()), ojson::object());
}

TEST(TotalTactics, OrientationAndAdvice) {
  auto league = [](std::string orientation, std::string note) {
    return [=](const std::string&) { return std::pair{orientation, note}; };
  };
  struct Case {
    double over;
    LeagueOverGoalFn lookup;
    const char* orientation;
    const char* advice;
  };
  const Case cases[] = {
      {58, league("均衡", ""), "大球", "预期总进球2.5，大2.5球概率58%，倾向大球"},
      {42, league("均衡", ""), "小球", "预期总进球2.5，大2.5球概率42%，倾向小球"},
      {50, league("均衡", ""), "均衡", "预期总进球2.5，大2.5球概率50%，大小球均衡"},
      {50, league("大球", ""), "大球", "预期总进球2.5，大2.5球概率50%，倾向大球"},
      {61, league("均衡", "荷甲大球属性"), "大球", "预期总进球2.5，大2.5球概率61%，倾向大球（荷甲大球属性）"},
      {40, league("大球", "少"), "小球", "预期总进球2.5，大2.5球概率40%，倾向小球（少）"},
      {50, league("偏大", "x"), "偏大", "预期总进球2.5，大2.5球概率50%，大小球均衡"},
  };
  for (const auto& c : cases) {
    ojson r = analyze_total_tactics(grid(40, 30, 30, c.over, 2.46), ojson(), "荷甲", c.lookup);
    EXPECT_EQ(r["orientation"], c.orientation) << c.over;
    EXPECT_EQ(r["advice"], c.advice) << c.over;
  }
  ojson r = analyze_total_tactics(ojson::object(), ojson(), "", league("均衡", ""));
  EXPECT_EQ(r.dump(), R"({"orientation":"均衡","expected_total":0.0,"over_25_percent":50.0,"under_25_percent":50.0,)"
                      R"("league_note":"","advice":"预期总进球0.0，大2.5球概率50%，大小球均衡"})");
}

std::string norm(const std::string& s) {
  if (s == "Ulsan" || s == "蔚山") return "蔚山现代";
  return s;
}

ojson meeting(const char* date, const char* home, const char* away, ojson hs, ojson as) {
  return ojson{{"date", date}, {"home_team_name", home}, {"away_team_name", away},
               {"home_score", hs}, {"away_score", as}};
}

TEST(MatchContext, NoMeetingGivesTheInitialContext) {
  Matches h = Matches({meeting("2026-01-01", "蔚山现代", "C", 1, 0)});
  ojson r = context_of(h, Matches(), "Ulsan", "B", std::nullopt, norm);
  EXPECT_EQ(r.dump(), R"({"first_leg_found":false,"first_leg":null,"is_two_legged":false,"aggregate_score":null,)"
                      R"("tactical_implication":"","rotation_risk":"无"})");
}

TEST(MatchContext, TwoMeetingsAggregateFromTheHomeClubsView) {
  // The 1:1 is stored in both histories; it counts once.
  Matches home = Matches({meeting("2026-03-08", "蔚山", "B", 1, 1), meeting("2026-03-01", "Ulsan", "B", "2", "0")});
  Matches away = Matches({meeting("2026-03-08", "Ulsan", "B", 1, 1)});
  ojson r = context_of(home, away, "蔚山现代", "B", "2026-03-15", norm);
  EXPECT_EQ(r.dump(), ojson({{"first_leg_found", true},
                              {"first_leg", {{"date", "2026-03-01"}, {"home", "Ulsan"}, {"away", "B"}, {"score", "2-0"}}},
                              {"is_two_legged", true},
                              {"aggregate_score", "3-1"},
                              {"tactical_implication", "总比分3-1，主队1球优势，谨慎防守反击"},
                              {"rotation_risk", "低"},
                              {"second_leg", {{"date", "2026-03-08"}, {"home", "蔚山"}, {"away", "B"}, {"score", "1-1"}}}})
                          .dump());
}

TEST(MatchContext, AggregateTable) {
  struct Case {
    ojson second_hs, second_as;  // second meeting, B at home
    const char* implication;
    const char* risk;
  };
  const Case cases[] = {
      {0, 4, "总比分5-0，大局已定，双方大概率轮换", "极高"},
      {0, 2, "总比分3-0，主队守平即可，客队殊死一搏", "中"},
      {1, 0, "总比分1-1，五五开，需全力争胜", "无"},
      {2, 0, "总比分1-2，主队落后1球，必须进攻但不必冒进", "无"},
      {4, 0, "总比分1-4，主队落后较多，必须全力猛攻", "无"},
      {5, 0, "总比分1-5，大局已定", "极高"},
      {nullptr, nullptr, "总比分1-0，主队1球优势，谨慎防守反击", "低"},
  };
  for (const auto& c : cases) {
    Matches home = Matches({meeting("2026-03-08", "B", "蔚山现代", c.second_hs, c.second_as),
                               meeting("2026-03-01", "蔚山现代", "B", 1, 0)});
    ojson r = context_of(home, Matches(), "蔚山现代", "B", std::nullopt, norm);
    EXPECT_EQ(r["tactical_implication"], c.implication);
    EXPECT_EQ(r["rotation_risk"], c.risk);
  }
  Matches unscored = Matches({meeting("2026-03-08", "B", "蔚山现代", nullptr, nullptr),
                                 meeting("2026-03-01", "蔚山现代", "B", 1, 0)});
  EXPECT_EQ(context_of(unscored, Matches(), "蔚山现代", "B", std::nullopt, norm)["second_leg"]["score"],
            "?-?");
}

TEST(MatchContext, SingleMeetingAsFirstLeg) {
  struct Case {
    const char* home;
    const char* away;
    int hs, as;
    const char* aggregate;
    const char* implication;
    const char* risk;
  };
  const Case cases[] = {
      {"B", "蔚山现代", 0, 4, "4-0 (首回合)", "首回合客场0-4大胜，次回合坐拥主场，大概率轮换", "极高"},
      {"B", "蔚山现代", 1, 2, "1-0 (首回合)", "首回合1-2客场领先，次回合主场不败即可晋级", "无"},
      {"B", "蔚山现代", 2, 2, "2-2 (首回合)", "首回合战平，次回合力争主场优势", "无"},
      {"蔚山现代", "B", 0, 2, "0-2 (首回合)", "首回合0-2落后，需主场翻盘", "无"},
      {"B", "蔚山现代", 3, 0, "0-3 (首回合)", "首回合3-0惨败，基本出局", "极高"},
  };
  for (const auto& c : cases) {
    Matches away = Matches({meeting("2026-03-03", c.home, c.away, c.hs, c.as)});
    ojson r = context_of(Matches(), away, "Ulsan", "B", "2026-03-15", norm);
    EXPECT_EQ(r["is_two_legged"], true) << c.aggregate;
    EXPECT_EQ(r["aggregate_score"], c.aggregate);
    EXPECT_EQ(r["tactical_implication"], c.implication);
    EXPECT_EQ(r["rotation_risk"], c.risk);
    EXPECT_EQ(r["first_leg"]["score"], std::to_string(c.hs) + "-" + std::to_string(c.as));
    EXPECT_FALSE(r.contains("second_leg"));
  }
}

TEST(MatchContext, OldOrUndatedMeetingIsHistoryOnly) {
  auto context = [](const char* played, std::optional<std::string> match_date, const std::string& today) {
    Matches h = Matches({meeting(played, "蔚山现代", "B", 1, 0)});
    return context_of(h, Matches(), "蔚山现代", "B", match_date, norm, today);
  };
  ojson r = context("2026-02-23", "2026-03-15", "");
  EXPECT_EQ(r["first_leg_found"], true);
  EXPECT_EQ(r["is_two_legged"], false);
  EXPECT_EQ(r["aggregate_score"], nullptr);
  EXPECT_EQ(r["tactical_implication"], "历史交锋，非两回合淘汰赛");
  EXPECT_EQ(r["first_leg"]["date"], "2026-02-23");

  EXPECT_EQ(context("2026-03-01", "2026-03-15", "")["is_two_legged"], true);  // 14 days
  EXPECT_EQ(context("2026-03-29", "2026-03-15", "")["is_two_legged"], true);
  EXPECT_EQ(context("2026-03-01", "2026-3-15", "")["is_two_legged"], false);  // date that does not read
  EXPECT_EQ(context("", "2026-03-15", "")["is_two_legged"], false);
  // Without a match date: within 7 days of today.
  EXPECT_EQ(context("2026-03-08", std::nullopt, "2026-03-15")["is_two_legged"], true);
  EXPECT_EQ(context("2026-03-07", std::nullopt, "2026-03-15")["is_two_legged"], false);
  EXPECT_EQ(context("2026-03-22", std::nullopt, "2026-03-15")["is_two_legged"], true);
  std::string last_week = *add_days(today_iso(), -6);
  EXPECT_EQ(context(last_week.c_str(), std::nullopt, "")["is_two_legged"], true);
}

TEST(MatchContext, UnreadableScoreFails) {
  Matches h = Matches({meeting("2026-03-08", "蔚山现代", "B", "1.5", 0)});
  EXPECT_THROW(context_of(h, Matches(), "蔚山现代", "B", std::nullopt, norm), std::runtime_error);
}

}  // namespace
}  // namespace corvane
