/*
 * Tests for the match-context step and two related readings: the half-time/full-time prediction
 * and the over/under tactics. extract_match_context takes the stored histories of both sides,
 * normalises names, and finds the latest meeting between the two clubs. Then it decides whether
 * that meeting is the first leg of a two-legged tie, using competition names, side reversal, a
 * 60-day window and the fixture date, or today when no date is given. A tie yields an aggregate,
 * an implication and a rotation risk. Otherwise the latest meeting appears as last_meeting.
 */
#include "verdict/match_context.h"

#include <gtest/gtest.h>

#include "graph/past_match_list.h"

#include <stdexcept>

#include "base/local_time.h"

namespace corvane {
namespace {

using Matches = std::vector<ojson>;

// The context step over stored match records, as the store hands them over.
ojson context_of(const Matches& home, const Matches& away, const std::string& home_name, const std::string& away_name,
                 const std::optional<std::string>& match_date, const NameNormalizeFn& norm,
                 const std::string& today = "") {
  // Leaves out the fixture's competition, so the competition check in these calls looks only at
  // the meeting's own competition.
  return extract_match_context(past_matches_of(home), past_matches_of(away), home_name, away_name, match_date, norm,
                               today)
      .to_json();
}

GridProbabilities grid(double h, double d, double a) { return {h, d, a}; }

TEST(HalfFull, WorkedExample) {
  // Full-match λ 1.6 against 1.1 makes the home side score first. The half-time draw share of 43.4
  // is the largest of the three, so the rhythm reads as a tight first half, ending with the most
  // likely half/full pair.
  ojson r = predict_half_full(grid(50, 25, 25), 1.6, 1.1).to_json();
  EXPECT_EQ(r.dump(), ojson({{"top_half_full", ojson::array({ojson::array({"平胜", 21.7}), ojson::array({"胜胜", 17.3}),
                                                             ojson::array({"负胜", 11.0})})},
                             {"first_goal", "主队"},
                             {"rhythm", "上半场胶着，半全场最可能[平胜]（先主队）"},
                             {"most_likely", "平胜"},
                             {"half_win_percent", 34.6},
                             {"half_draw_percent", 43.4},
                             {"half_away_percent", 22.0}})
                          .dump());
}

TEST(HalfFull, LeadsAndFallbacks) {
  // A large home λ against a small away one makes the home side lead both the first goal and the
  // rhythm; the reversed figures give the mirror reading.
  HalfFull r = predict_half_full(grid(70, 20, 10), 3.5, 0.3);
  EXPECT_EQ(r.rhythm, "主队上半场占优，半全场最可能[胜胜]（先主队）");
  r = predict_half_full(grid(10, 20, 70), 0.3, 3.5);
  EXPECT_EQ(r.rhythm, "客队上半场占优，半全场最可能[负负]（先客队）");
  // Half-time λ of 1.3 and 1.1 × 0.45: too close to call.
  r = predict_half_full(grid(40, 30, 30), 1.3, 1.1);
  EXPECT_EQ(r.first_goal, "胶着(双方接近)");
}

TEST(TotalTactics, OrientationAndAdvice) {
  // Builds a league lookup that returns the same orientation and note for any league name.
  auto league = [](std::string orientation, std::string note) {
    return [=](const std::string&) { return std::pair{orientation, note}; };
  };
  struct Case {
    double over;
    LeagueOverGoalFn lookup;
    const char* orientation;
    const char* advice;
  };
  // Over 58 and 61 lean to over and 42 and 40 lean to under, whatever the league says. At 50 the
  // league's own orientation is used, and an unknown one like 偏大 is kept while the advice still
  // reads balanced. The expected 2.46 is shown to one decimal as 2.5, and a non-empty note is
  // added in brackets.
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
    TotalTactics r = analyze_total_tactics(2.46, c.over, "荷甲", c.lookup);
    EXPECT_EQ(r.orientation, c.orientation) << c.over;
    EXPECT_EQ(r.advice, c.advice) << c.over;
  }
  // An over share of 0 is a missing figure.
  ojson r = analyze_total_tactics(0.0, 0.0, "", league("均衡", "")).to_json();
  // The missing share becomes 50/50 on both sides.
  EXPECT_EQ(r.dump(), R"({"orientation":"均衡","expected_total":0.0,"over_25_percent":50.0,"under_25_percent":50.0,)"
                      R"("league_note":"","advice":"预期总进球0.0，大2.5球概率50%，大小球均衡"})");
}

// Maps both a Latin and a Chinese short name to one canonical name, so meetings stored under
// either count as the same club.
std::string norm(const std::string& s) {
  if (s == "Ulsan" || s == "蔚山") return "蔚山现代";
  return s;
}

ojson meeting(const char* date, const char* home, const char* away, ojson hs, ojson as,
              const char* competition = "亚冠") {
  return ojson{{"date", date},     {"home_team_name", home}, {"away_team_name", away},
               {"home_score", hs}, {"away_score", as},       {"competition_name", competition}};
}

TEST(MatchContext, NoMeetingGivesTheInitialContext) {
  Matches h = Matches({meeting("2026-01-01", "蔚山现代", "C", 1, 0)});
  // The only stored meeting is against a third club, so no meeting with B exists, and the result
  // has no last_meeting key.
  ojson r = context_of(h, Matches(), "Ulsan", "B", std::nullopt, norm);
  EXPECT_EQ(r.dump(), R"({"first_leg_found":false,"first_leg":null,"is_two_legged":false,"aggregate_score":null,)"
                      R"("tactical_implication":"","rotation_risk":"无"})");
}

// The latest meeting is the first leg of this tie only in a cup or continental
// competition, with the sides reversed, at most 60 days before the fixture.
TEST(MatchContext, FirstLegOnlyWhereThereIsATie) {
  struct Case {
    const char* what;
    const char* played;
    const char* home;  // of the earlier meeting; the fixture is 蔚山现代 v B on 2026-03-15
    const char* competition;
    const char* fixture_competition;
    bool tie;
  };
  const Case cases[] = {
      {"league rematch", "2026-03-08", "B", "韩K联", "", false},
      {"cup first leg", "2026-03-08", "B", "亚冠", "", true},
      {"cup first leg, fixture in the same cup", "2026-03-08", "B", "亚冠", "亚冠", true},
      {"domestic cup first leg in Latin letters", "2026-02-10", "B", "Korean FA Cup", "", true},
      {"cup meeting, fixture in the league", "2026-03-08", "B", "亚冠", "韩K联", false},
      {"cup rematch a season later", "2025-03-12", "B", "亚冠", "亚冠", false},
      {"cup, sides not reversed", "2026-03-08", "蔚山现代", "亚冠", "", false},
      {"60 days before", "2026-01-14", "B", "亚冠", "", true},
      {"61 days before", "2026-01-13", "B", "亚冠", "", false},
      {"same day", "2026-03-15", "B", "亚冠", "", false},
      {"undated", "", "B", "亚冠", "", false},
      {"football-data division", "2026-03-08", "B", "E0", "", false},
      {"Championship is a league", "2026-03-08", "B", "EFL Championship", "", false},
  };
  for (const auto& c : cases) {
    // The earlier meeting is stored with B at home, except in the not-reversed case. The score 0-1
    // then means the fixture's home side won that leg away, hence the 1-0 aggregate.
    const bool home_first = std::string(c.home) == "B";
    Matches h = Matches({meeting(c.played, c.home, home_first ? "蔚山现代" : "B", 0, 1, c.competition)});
    // Here the fixture's competition is passed. Empty puts no limit on the tie, the same cup keeps
    // it, and a league competition rules it out.
    ojson r =
        extract_match_context(past_matches_of(h), {}, "蔚山现代", "B", "2026-03-15", norm, "", c.fixture_competition)
            .to_json();
    EXPECT_EQ(r["is_two_legged"], c.tie) << c.what;
    EXPECT_EQ(r["first_leg_found"], c.tie) << c.what;
    if (c.tie) {
      EXPECT_EQ(r["aggregate_score"], "1-0 (首回合)") << c.what;
      EXPECT_EQ(r["tactical_implication"], "首回合0-1客场领先，次回合主场不败即可晋级") << c.what;
      EXPECT_FALSE(r.contains("last_meeting")) << c.what;
    } else {
      // An ordinary fixture: the meeting is history, with no tie reading.
      EXPECT_EQ(r["aggregate_score"], nullptr) << c.what;
      EXPECT_EQ(r["tactical_implication"], "") << c.what;
      EXPECT_EQ(r["rotation_risk"], "无") << c.what;
      // A meeting on the fixture's own day is not an earlier one.
      if (std::string(c.played) == "2026-03-15")
        EXPECT_FALSE(r.contains("last_meeting")) << c.what;
      else
        EXPECT_EQ(r["last_meeting"]["date"], c.played) << c.what;
    }
  }
}

TEST(MatchContext, OnlyTheFirstLegsGoalsMakeTheAggregate) {
  // Earlier league meetings (big wins) and the cup first leg, stored in both histories.
  Matches home = Matches({meeting("2026-03-08", "B", "蔚山", 1, 1), meeting("2026-01-20", "Ulsan", "B", 5, 0, "韩K联"),
                          meeting("2025-09-01", "B", "Ulsan", 0, 4, "韩K联")});
  Matches away = Matches({meeting("2026-03-08", "B", "Ulsan", 1, 1)});
  ojson r = context_of(home, away, "蔚山现代", "B", "2026-03-15", norm);
  EXPECT_EQ(r.dump(), ojson({{"first_leg_found", true},
                             {"first_leg", {{"date", "2026-03-08"}, {"home", "B"}, {"away", "蔚山"}, {"score", "1-1"}}},
                             {"is_two_legged", true},
                             {"aggregate_score", "1-1 (首回合)"},
                             {"tactical_implication", "首回合战平，次回合力争主场优势"},
                             {"rotation_risk", "无"}})
                          .dump());
  // A league fixture after many meetings: the latest is shown as it was, nothing summed.
  Matches league =
      Matches({meeting("2026-03-08", "B", "蔚山", 0, 4, "韩K联"), meeting("2026-01-20", "Ulsan", "B", 6, 0, "韩K联")});
  r = context_of(league, Matches(), "蔚山现代", "B", "2026-03-15", norm);
  EXPECT_EQ(r["is_two_legged"], false);
  EXPECT_EQ(r["rotation_risk"], "无");
  // Without a tie, last_meeting shows the stored names and score.
  EXPECT_EQ(r["last_meeting"].dump(), R"({"date":"2026-03-08","home":"B","away":"蔚山","score":"0-4"})");
  // An unplayed latest meeting is no first leg; its score shows as stored.
  Matches unplayed = Matches({meeting("2026-03-08", "B", "蔚山现代", nullptr, nullptr)});
  r = context_of(unplayed, Matches(), "蔚山现代", "B", "2026-03-15", norm);
  EXPECT_EQ(r["is_two_legged"], false);
  // Null scores print as question marks and stop the meeting from being a first leg.
  EXPECT_EQ(r["last_meeting"]["score"], "?-?");
}

TEST(MatchContext, FirstLegTable) {
  struct Case {
    int hs, as;  // the first leg, B at home
    const char* aggregate;
    const char* implication;
    const char* risk;
  };
  // The aggregate is read from the fixture home side's view, so B's 0-4 home defeat becomes 4-0. A
  // four-goal away win and a three-goal loss both give the highest rotation risk, while the
  // two-goal deficit gives none.
  const Case cases[] = {
      {0, 4, "4-0 (首回合)", "首回合客场0-4大胜，次回合坐拥主场，大概率轮换", "极高"},
      {1, 2, "1-0 (首回合)", "首回合1-2客场领先，次回合主场不败即可晋级", "无"},
      {2, 2, "2-2 (首回合)", "首回合战平，次回合力争主场优势", "无"},
      {2, 0, "0-2 (首回合)", "首回合2-0落后，需主场翻盘", "无"},
      {3, 0, "0-3 (首回合)", "首回合3-0惨败，基本出局", "极高"},
  };
  for (const auto& c : cases) {
    Matches away = Matches({meeting("2026-03-03", "B", "蔚山现代", c.hs, c.as)});
    // The history is passed as the away side's list, and the fixture home name needs normalising,
    // so the meeting is found from either list under either spelling.
    ojson r = context_of(Matches(), away, "Ulsan", "B", "2026-03-15", norm);
    EXPECT_EQ(r["is_two_legged"], true) << c.aggregate;
    EXPECT_EQ(r["aggregate_score"], c.aggregate);
    EXPECT_EQ(r["tactical_implication"], c.implication);
    EXPECT_EQ(r["rotation_risk"], c.risk);
    EXPECT_EQ(r["first_leg"]["score"], std::to_string(c.hs) + "-" + std::to_string(c.as));
    EXPECT_FALSE(r.contains("second_leg"));
  }
}

TEST(MatchContext, WithoutAMatchDateTheDayOfTheAnalysisCounts) {
  auto context = [](const char* played, const std::string& today) {
    Matches h = Matches({meeting(played, "B", "蔚山现代", 1, 0)});
    // Without a match date, today stands in for the fixture day when the 60-day window is
    // measured.
    return context_of(h, Matches(), "蔚山现代", "B", std::nullopt, norm, today)["is_two_legged"];
  };
  EXPECT_EQ(context("2026-01-14", "2026-03-15"), true);
  EXPECT_EQ(context("2026-01-13", "2026-03-15"), false);
  EXPECT_EQ(context("2026-03-22", "2026-03-15"), false);             // after the day: no first leg of this fixture
  EXPECT_EQ(context(add_days(today_iso(), -6)->c_str(), ""), true);  // empty: the real today
  EXPECT_EQ(context(add_days(today_iso(), 6)->c_str(), ""), false);
  // A match date that does not read: no tie can be placed.
  Matches h = Matches({meeting("2026-03-01", "B", "蔚山现代", 1, 0)});
  // A date with an unpadded month cannot be read, so no window can be measured.
  EXPECT_EQ(context_of(h, Matches(), "蔚山现代", "B", "2026-3-15", norm)["is_two_legged"], false);
}

TEST(MatchContext, UnreadableScoreFails) {
  // Text scores are read as numbers, but one that is not a whole number throws.
  Matches h = Matches({meeting("2026-03-08", "蔚山现代", "B", "1.5", 0)});
  EXPECT_THROW(context_of(h, Matches(), "蔚山现代", "B", std::nullopt, norm), std::runtime_error);
}

}  // namespace
}  // namespace corvane
