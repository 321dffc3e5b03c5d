/*
 * Tests for the three market readings and the form profile that feeds the cold-spot rules. Small
 * builders wrap each analysis and turn its result into JSON, so the tests compare the exact output
 * fields and texts. analyze_handicap_intent and analyze_league_trap may return nothing, and the
 * wrappers map that to an empty object. Team profiles come either from the profile() builder or
 * from profile_from_matches over stored match records, read from the club's side.
 */
#include "verdict/market_signals.h"
#include "verdict/market_signals_detail.h"

#include <gtest/gtest.h>

#include "graph/past_match_list.h"

#include <stdexcept>

namespace corvane {
namespace {

using Matches = std::vector<ojson>;

// Model figures are percentages (45.0 means 45%), while shares() takes market fractions (0.55), so
// each gap is compared on the percent scale.
GridProbabilities probs_pct(double h, double d, double a) { return {h, d, a}; }
// The fourth ImpliedProbs member is left empty in every test.
ImpliedProbs shares(double h, double d, double a) { return {h, d, a, std::nullopt}; }
OddsTriple odds(double w, double d, double l) { return {w, d, l}; }

// A gap is market percent minus model percent, so 0.55 against 45.0 gives +10.
ojson psychology(const GridProbabilities& model, const ImpliedProbs& market) {
  return analyze_psychology_gap(model, market).to_json();
}
// The reading of two pools, {} when there is none.
ojson intent(const std::optional<OddsTriple>& had, const std::optional<OddsTriple>& hhad,
             std::optional<double> line = std::nullopt) {
  // Returns an empty object when either price triple is absent, so tests can compare the whole
  // result with ojson::object().
  auto r = analyze_handicap_intent(had, hhad, line);
  return r ? r->to_json() : ojson::object();
}
ojson trap(const std::string& league, const GridProbabilities& model, std::optional<double> draw = std::nullopt,
           const std::optional<TeamProfile>& home = std::nullopt,
           const std::optional<TeamProfile>& away = std::nullopt) {
  // A league that matches no rule and has no cold spot gives an empty object.
  auto r = analyze_league_trap(league, model, draw, home, away);
  return r ? r->to_json() : ojson::object();
}

// A name normaliser that leaves every name as it is.
std::string identity(const std::string& s) { return s; }

TEST(PsychologyGap, OverheatedHomeWorkedExample) {
  // Home gap 55 − 45 = +10 passes the overheat threshold. Away gap 20 − 27 = −7 stays within it,
  // so only home is overheated and cold_risk is set.
  ojson r = psychology(probs_pct(45.0, 28.0, 27.0), shares(0.55, 0.25, 0.20));
  EXPECT_EQ(r["gaps"]["home"].dump(),
            R"({"outcome":"主胜","market_percent":55.0,"model_percent":45.0,"gap_percent":10.0,"status":"过热"})");
  EXPECT_DOUBLE_EQ(r["gaps"]["draw"]["gap_percent"].get<double>(), -3.0);
  EXPECT_DOUBLE_EQ(r["gaps"]["away"]["gap_percent"].get<double>(), -7.0);
  EXPECT_EQ(r["gaps"]["away"]["status"], "正常");
  EXPECT_EQ(r["overheated"], ojson({"主胜"}));
  EXPECT_EQ(r["undervalued"], ojson::array());
  EXPECT_EQ(r["cold_risk"], true);
  EXPECT_EQ(r["summary"], "市场对主胜存在过热追捧（超出模型10pt），防范冷门");
}

TEST(PsychologyGap, ThresholdsAreInclusiveAndSummariesFollowTheStatus) {
  // Home 53 − 45 = +8 and draw 17 − 25 = −8 each sit exactly on the threshold and still change
  // status.
  ojson r = psychology(probs_pct(45.0, 25.0, 30.0), shares(0.53, 0.17, 0.30));
  EXPECT_EQ(r["gaps"]["home"]["status"], "过热");
  EXPECT_EQ(r["gaps"]["draw"]["status"], "过冷");
  EXPECT_EQ(r["summary"], "市场对主胜存在过热追捧（超出模型8pt），防范冷门");

  // Home −8 and draw −10 are both undervalued and away is +18. The summary names the overheated
  // side rather than an undervalued one.
  r = psychology(probs_pct(40.0, 30.0, 30.0), shares(0.32, 0.20, 0.48));
  EXPECT_EQ(r["undervalued"], ojson({"主胜", "平局"}));
  EXPECT_EQ(r["overheated"], ojson({"客胜"}));
  EXPECT_EQ(r["summary"], "市场对客胜存在过热追捧（超出模型18pt），防范冷门");

  // Home 30.5 − 40 = −9.5 is undervalued but nothing is overheated, so cold_risk stays false and
  // the summary takes the undervalued form.
  r = psychology(probs_pct(40.0, 30.0, 30.0), shares(0.305, 0.30, 0.30));
  EXPECT_EQ(r["cold_risk"], false);
  EXPECT_EQ(r["summary"], "市场忽略主胜（模型概率高于市场10pt）");  // 9.5 to even

  r = psychology(probs_pct(40.0, 30.0, 30.0), shares(0.4, 0.3, 0.3));
  EXPECT_EQ(r["summary"], "市场与模型判断基本一致，无明显心理误差");
  // Model figures of 0.
  r = psychology(GridProbabilities{}, shares(0.4, 0.3, 0.3));
  // With a zero model, the gap is the whole market share: 40 − 0 = 40.
  EXPECT_DOUBLE_EQ(r["gaps"]["home"]["gap_percent"].get<double>(), 40.0);
}

TEST(HandicapIntent, CautiousCoverWorkedExample) {
  // The plain home price 1.50 against the handicap home price 2.40 gives the gap of +0.90 shown in
  // detail. With a line given, detail starts with the line prefix, and risk is null for this
  // reading.
  ojson r = intent(odds(1.50, 4.00, 6.00), odds(2.40, 3.40, 2.60), -1);
  EXPECT_EQ(r.dump(), ojson({{"intent", "谨慎穿盘"},
                             {"wear_score", 16.8},
                             {"gap_home", 0.9},
                             {"keep_rate", 0.62},
                             {"detail", "让球-1穿盘意图: 不让球主胜赔率1.50 → 让球后主胜2.40（差+0.90）→ 谨慎穿盘"},
                             {"risk", nullptr}})
                          .dump());
}

TEST(HandicapIntent, RulesInOrder) {
  struct Case {
    OddsTriple hhad;
    std::optional<double> line;
    const char* intent;
    ojson risk;
    const char* detail_tail;
  };
  // Every case is read against the same plain triple 1.50/4.00/6.00. The cases whose handicap lose
  // price is lowest or tied lowest (1.3, 2.2 against 2.2, and 2.1) end with the away warning. Only
  // the gaps of +0.70 and +1.00 carry a risk.
  const Case cases[] = {
      {odds(1.52, 4.20, 5.50), 1, "看好穿盘", nullptr, "→ 看好穿盘"},
      {odds(1.54, 4.0, 1.3), std::nullopt, "看好穿盘", nullptr,
       "→ 看好穿盘，让球后客队(让负)概率最高，机构警惕主队难穿盘"},
      {odds(1.80, 2.2, 2.0), -1, "谨慎穿盘", nullptr, "（差+0.30）→ 谨慎穿盘"},
      {odds(2.20, 2.9, 2.2), std::nullopt, "赢球输盘", "赢球输盘",
       "（差+0.70）→ 赢球输盘，让球后客队(让负)概率最高，机构警惕主队难穿盘"},
      {odds(2.50, 3.6, 2.1), std::nullopt, "难穿盘", "赢球输盘",
       "（差+1.00）→ 难穿盘，让球后客队(让负)概率最高，机构警惕主队难穿盘"},
  };
  for (const auto& c : cases) {
    ojson r = intent(odds(1.50, 4.00, 6.00), c.hhad, c.line);
    EXPECT_EQ(r["intent"], c.intent) << c.hhad.win;
    EXPECT_EQ(r["risk"], c.risk) << c.hhad.win;
    std::string detail = r["detail"];
    EXPECT_TRUE(detail.ends_with(c.detail_tail)) << detail;
    // The line prefix appears only when a line is passed. Without one, detail starts elsewhere.
    EXPECT_EQ(detail.starts_with("让球"), c.line.has_value()) << detail;
  }
  // A positive line is printed with its plus sign.
  EXPECT_TRUE(intent(odds(1.5, 4, 6), odds(1.5, 4, 6), 1)["detail"].get<std::string>().starts_with("让球+1穿盘意图"));
}

TEST(HandicapIntent, UnreadableOddsGiveNoReading) {
  const ojson good = {{"win", 1.5}, {"draw", 4.0}, {"lose", 6.0}};
  // Null, empty, a zero price, a non-numeric text and a missing lose price must each make
  // read_odds_triple's result unusable. Each is tried on both sides.
  for (const ojson& bad : {ojson(), ojson::object(), ojson{{"win", 0}, {"draw", 3.4}, {"lose", 2.6}},
                           ojson{{"win", "abc"}, {"draw", 3.4}, {"lose", 2.6}}, ojson{{"win", 2.4}, {"draw", 3.4}}}) {
    EXPECT_EQ(intent(read_odds_triple(good), read_odds_triple(bad), -1), ojson::object()) << bad.dump();
    EXPECT_EQ(intent(read_odds_triple(bad), read_odds_triple(good), -1), ojson::object()) << bad.dump();
  }
  // Prices given as texts are read.
  EXPECT_EQ(intent(read_odds_triple(ojson{{"win", "1.50"}, {"draw", "4.00"}, {"lose", "6.00"}}),
                   odds(2.4, 3.4, 2.6))["intent"],
            "谨慎穿盘");
}

TEST(LeagueTrap, DrawTrapWithHighModelDraw) {
  // The league name contains the draw-trap keyword, and the model draw of 31.4 adds a second trap,
  // printed rounded to 31%. The higher risk of the two becomes top_risk.
  ojson r = trap("韩职联", probs_pct(35.0, 31.4, 33.6));
  ASSERT_EQ(r["traps"].size(), 2u);
  EXPECT_EQ(r["traps"][1]["desc"], "模型平局概率31%，配合联赛平局陷阱，平局需重点防范");
  EXPECT_EQ(r["top_risk"], "高");
  // trap_warning joins the traps in order, each as a warning sign, the trap name, its risk in
  // brackets and its description, separated by a Chinese semicolon.
  EXPECT_EQ(r["trap_warning"],
            "⚠️平局陷阱(中):韩职平局概率偏高，排名接近时易出平局；"
            "⚠️平局概率偏高(高):模型平局概率31%，配合联赛平局陷阱，平局需重点防范");
  // An explicit draw figure wins over the model's.
  EXPECT_EQ(trap("韩职联", probs_pct(35.0, 31.4, 33.6), 29.9)["traps"].size(), 1u);
}

TEST(LeagueTrap, RulesMatchOnceInTableOrder) {
  // The name holds two keywords of the draw rule and one of another rule, yet each rule adds one
  // trap, in table order. The top risk is the higher of their two risks.
  ojson r = trap("K联赛韩职葡超", probs_pct(40, 20, 40));
  ASSERT_EQ(r["traps"].size(), 2u);
  EXPECT_EQ(r["traps"][0]["trap"], "平局陷阱");
  EXPECT_EQ(r["traps"][1]["trap"], "豪门开局慢热");
  EXPECT_EQ(r["top_risk"], "中");
  EXPECT_EQ(trap("荷甲", probs_pct(40, 20, 40))["top_risk"], "低");
  // A league that matches no rule yields no result at all, not an empty trap list.
  EXPECT_EQ(trap("英超", probs_pct(40, 20, 40)), ojson::object());
  EXPECT_EQ(trap("", probs_pct(40, 20, 40)), ojson::object());
  // Pins the table entry at index 9, so reordering the rules shows up here.
  EXPECT_EQ(LEAGUE_TRAP_RULES[9].desc, "挪超领头羊(如博德闪耀)常面临欧战+联赛双线，客场可能因轮换/疲劳爆冷");
}

TeamProfile profile(double win_rate, std::vector<std::string> form = {}) {
  // The builder fixes matches_count at 5 and the canonical name at "x"; only the win rate and form
  // vary.
  return TeamProfile{5, win_rate, std::move(form), "x"};
}

using signals_detail::detect_team_coldspots;
using signals_detail::profile_from_matches;

TEST(LeagueTrap, TeamColdSpots) {
  // Strong visitor at a weak host, draw 30%: both the visitor's cold spot and the host's stand.
  ojson r = trap("芬超", probs_pct(30, 30, 40), std::nullopt, profile(0.2), profile(0.6));
  ASSERT_EQ(r["traps"].size(), 3u);
  EXPECT_EQ(r["traps"][0]["trap"], "领头羊客场爆冷");
  EXPECT_EQ(r["traps"][0]["desc"],
            "客队为强队而主队偏弱，若客队双线作战/疲劳易被爆冷（模型平局概率30%，建议关注平局/受让方）");
  EXPECT_EQ(r["traps"][0]["risk"], "高");
  EXPECT_EQ(r["traps"][1]["desc"], "主队偏弱但主场死守，面对强队易拖入平局(模型平局30%)");
  EXPECT_EQ(r["traps"][2]["desc"], "芬超防守保守，强队客场面对密集防守常打1-1闷平(平局30%)");

  // A visitor rate of 0.55 and a draw figure of 24 still give the visitor cold spot, but at the
  // lower risk.
  std::vector<Trap> cs = detect_team_coldspots("英超", profile(0.2), profile(0.55), 24);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].risk, "中");

  cs = detect_team_coldspots("英超", profile(0.6, {"胜", "负", "胜", "平", "胜"}), profile(0.4), 0);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].trap, "主队状态极佳");
  EXPECT_EQ(detect_team_coldspots("英超", profile(0.6, {"胜", "胜"}), profile(0.4), 0).size(), 0u);

  // Home 0.4 against away 0.2 is read as mid-table against a struggling side.
  cs = detect_team_coldspots("瑞超", profile(0.4), profile(0.2), 0);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].trap, "中游对保级易轻敌");
  // A club without a profile is neither strong nor weak.
  EXPECT_EQ(detect_team_coldspots("瑞超", std::nullopt, std::nullopt, 0).size(), 0u);
}

ojson match(const char* home, const char* away, ojson hs, ojson as) {
  return ojson{{"date", "2026-01-01"},
               {"home_team_name", home},
               {"away_team_name", away},
               {"home_score", hs},
               {"away_score", as}};
}

TEST(FormProfile, ResultsFromTheClubsSideOldestFirst) {
  Matches away_defeats;
  for (int i = 0; i < 6; ++i) away_defeats.push_back(match("Other", "Club", 2, 0));
  // Six away defeats are read from the club's side, so each is a loss. Only five are kept, which
  // caps matches_count at 5.
  std::optional<TeamProfile> p = profile_from_matches(past_matches_of(away_defeats), "Club", identity);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->matches_count, 5);
  EXPECT_EQ(p->win_rate, 0.0);
  EXPECT_EQ(p->form, (std::vector<std::string>{"负", "负", "负", "负", "负"}));
  EXPECT_EQ(p->canonical, "Club");

  // Newest first in, oldest first out; unscored matches are passed over; texts of digits read.
  Matches mixed = Matches({match("club fc", "B", "3", "1"), match("C", "club fc", nullptr, 1),
                           match("C", "club fc", 1, 1), match("D", "club fc", 0, 1)});
  // The norm function maps the stored spelling to the name asked for, which is how the club is
  // found on either side.
  auto norm = [](const std::string& s) { return s == "club fc" ? std::string("Club") : s; };
  // The input is newest first. The match with a null home score is skipped, the rest are reversed
  // into oldest-first form, and the texts "3" and "1" read as numbers.
  p = profile_from_matches(past_matches_of(mixed), "Club", norm);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->matches_count, 3);
  EXPECT_EQ(p->form, (std::vector<std::string>{"胜", "平", "胜"}));
  // Two wins in three matches, 2/3, is rounded to two places as 0.67.
  EXPECT_DOUBLE_EQ(p->win_rate, 0.67);

  EXPECT_FALSE(profile_from_matches(past_matches_of(Matches()), "Club", identity).has_value());
  EXPECT_FALSE(profile_from_matches(past_matches_of(Matches({match("A", "B", nullptr, 1)})), "A", identity));
  // A non-integer score text is an error, not a skipped match.
  EXPECT_THROW(profile_from_matches(past_matches_of(Matches({match("A", "B", "1.5", 1)})), "A", identity),
               std::runtime_error);
}

}  // namespace
}  // namespace corvane
