/*
 * Tests league-profile helpers: shrinking an index toward a prior, rescaling λ by tier, loading
 * league_profiles.json and looking names up in it, rating opponent strength from past matches, and
 * recognising cup competitions by name. The fixture writes one profile file into a temporary
 * directory and loads it before each test. The file holds a shared alias, a profile with no league
 * name, null fields and tiers that round differently.
 */
#include "model/league_profiles.h"

#include <gtest/gtest.h>

#include "graph/past_match_list.h"

#include "support/temp_dir.h"

namespace corvane {
namespace {

TEST(RegularizeIndex, ShrinksTowardThePriorWithAFloor) {
  struct Case {
    double raw;
    int n;
    double league_avg;
    double expected;
  } cases[] = {
      {0.2, 0, 0.1, 0.1},   // no matches: the prior as it is, even below the floor
      {0.2, 3, 1.0, 0.7},   // (0.6 + 5) / 8
      {0.0, 50, 1.0, 0.3},  // 5 / 55 is below the floor
      {1.5, 10, 1.0, 20.0 / 15.0}, {2.0, 5, 2.0, 2.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(regularize_index(c.raw, c.n, c.league_avg), c.expected) << c.raw << "/" << c.n;
  // A fourth argument replaces the prior weight of 5: (2·2 + 2·1) / (2 + 2) = 1.5.
  EXPECT_DOUBLE_EQ(regularize_index(2.0, 2, 1.0, 2), 1.5);
}

TEST(NormalizeLambda, RescalesByTierWithHalfStepRounding) {
  struct Case {
    double lambda;
    double tier;
    double expected;
  } cases[] = {
      {1.0, 2.25, 1.0},          // 4.5 rounds to 4: tier 2
      {1.0, 2.75, 0.78 / 0.58},  // 5.5 rounds to 6: tier 3
      {1.0, 1.25, 0.78},         // 2.5 rounds to 2: tier 1
      {1.0, 5.0, 0.78 / 0.58},   // no scale of its own: 0.58
      {1.0, 4.75, 1.95},         // 9.5 -> 10 = 5 not listed; cut to 4
      {1.0, 0.5, 0.78 / 0.58},   // cut to 0: 0.58
      {5.0, 4.0, 9.75},          // may leave the λ range
      {2.0, 1.0, 1.56},
  };
  for (const auto& c : cases) EXPECT_NEAR(normalize_lambda(c.lambda, c.tier), c.expected, 1e-12) << c.tier;
  // With reference tier 4 the factor 0.4/1.0 = 0.4 is raised to 0.5.
  EXPECT_NEAR(normalize_lambda(1.0, 1.0, 4.0), 0.5, 1e-12);  // ratio 0.4 limited to 0.5
  EXPECT_DOUBLE_EQ(tier_scale(3.5), 0.48);
}

class LeagueProfilesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text_atomic(dir.path() / "league_profiles.json", R"({
      "_default": {"tier": 3, "avg_goals": 2.4},
      "profiles": [
        {"league": "英超", "aliases": ["英格兰超级联赛", "EPL"], "tier": 1, "avg_goals": 2.9, "ha_factor": 1.1,
         "over_goal_orientation": "偏大", "over_goal_note": "进球多", "high_freq_scores": ["2:1", "1:1"], "db_code": "E0"},
        {"league": "瑞超", "aliases": ["瑞典超级", "EPL"], "tier": 2.5},
        {"aliases": ["杯"], "tier": 4},
        {"league": "芬超", "aliases": null, "tier": 2, "high_freq_scores": null},
        {"league": "甲级", "tier": 2.51},
        {"league": "低级", "tier": 0.5}
      ]
    })");
    table = load_league_profiles_file(dir.path() / "league_profiles.json");
  }
  TempDir dir;
  LeagueProfileTable table;
};

TEST_F(LeagueProfilesFile, LookupByNameThenAliasInBothDirectionsElseDefault) {
  struct Case {
    const char* name;
    double tier;
  } cases[] = {
      {"英超", 1},   {"英格兰超级联赛第3轮", 1},  // name contains the alias
      {"英格兰", 1},                              // name is part of the alias
      {"EPL", 2.5},                               // a later profile takes a shared alias
      {"足总杯", 4}, {"芬超", 2},
      {"德甲", 3},   {"", 3},  // the default profile
  };
  // value_or(−1) turns a missing tier into a failure instead of a match.
  for (const auto& c : cases) EXPECT_EQ(lookup_league_profile(table, c.name).tier.value_or(-1), c.tier) << c.name;

  const LeagueProfile& epl = lookup_league_profile(table, "英超");
  EXPECT_EQ(epl.avg_goals.value_or(0), 2.9);
  EXPECT_EQ(epl.over_goal_orientation.value_or(""), "偏大");
  EXPECT_EQ(epl.high_freq_scores, (std::vector<std::string>{"2:1", "1:1"}));
  EXPECT_EQ(epl.db_code, "E0");
  // A profile lacking a field gets the built-in default, not the _default profile's.
  const LeagueProfile& fin = lookup_league_profile(table, "芬超");
  EXPECT_FALSE(fin.avg_goals.has_value());
  EXPECT_TRUE(fin.high_freq_scores.empty());
  // EPL is stored once among the four aliases, taken by the later profile.
  ASSERT_EQ(table.by_alias.size(), 4u);
  EXPECT_EQ(table.by_alias[1].first, "EPL");  // keeps its first place
}

TEST_F(LeagueProfilesFile, MissingOrBrokenFileGivesEmptyTable) {
  // A missing file yields an empty table, and a lookup then finds a profile with no tier at all.
  auto missing = load_league_profiles_file(dir.path() / "nope.json");
  EXPECT_TRUE(missing.by_name.empty());
  EXPECT_FALSE(lookup_league_profile(missing, "英超").tier.has_value());
  // A truncated JSON file is treated the same as a missing one.
  write_text_atomic(dir.path() / "bad.json", "{\"profiles\": [");
  auto bad = load_league_profiles_file(dir.path() / "bad.json");
  EXPECT_TRUE(bad.by_alias.empty());
}

TEST_F(LeagueProfilesFile, OpponentStrengthMeanTierLabelAndAdjustment) {
  auto m = [](const char* competition, const char* league = "") {
    // Builds a past match that carries only a competition name and a league name.
    return GraphMatch{{"competition_name", competition}, {"league_name", league}};
  };
  struct Case {
    std::vector<GraphMatch> matches;
    double avg;
    const char* label;
    bool adjust;
  } cases[] = {
      {{}, 2.5, "未知", false},
      {{m("英超"), m("英超"), m("", "足总杯")}, 2.0, "强", false},  // league_name when no competition
      {{m("英超"), m("足总杯")}, 2.5, "中等", false},               // 0.5 is not above 0.5
      {{m("甲级")}, 2.51, "中等", true},
      {{m("德甲"), m("德甲")}, 3.0, "较弱", true},
      {{m("低级")}, 0.5, "未知", true},
      {{m("英超"), m("英超"), m("芬超")}, 1.33, "准顶级", true},
  };
  for (const auto& c : cases) {
    OpponentStrength s = compute_opponent_strength(table, past_matches_of(c.matches));
    EXPECT_DOUBLE_EQ(s.avg_tier, c.avg);
    EXPECT_EQ(s.tier_label, c.label) << c.avg;
    EXPECT_EQ(s.need_adjustment, c.adjust) << c.avg;
  }
  // A default-constructed strength serialises as average 2.5, the unknown label and no adjustment.
  EXPECT_EQ(dump_json(to_json(OpponentStrength{})),
            "{\n  \"avg_tier\": 2.5,\n  \"tier_label\": \"未知\",\n  \"need_adjustment\": false\n}");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(CupCompetition, CupsAndContinentalCompetitionsByName) {
  // Names in Chinese and English are both recognised, and "FA CUP" shows that case does not
  // matter.
  for (const char* cup : {"欧冠", "欧联", "欧协联", "亚冠", "英足总杯", "英联赛杯", "国王杯", "解放者杯",
                          "非洲冠军联赛", "UEFA Champions League", "Europa League", "Conference League", "DFB-Pokal",
                          "Copa del Rey", "Coppa Italia", "Coupe de France", "Taça de Portugal", "FA CUP"})
    EXPECT_TRUE(is_cup_competition(cup)) << cup;
  for (const char* league :
       {"英超", "英冠", "西甲", "瑞超", "中超", "美职联", "E0", "SP1", "EFL Championship", "Premier League", ""})
    EXPECT_FALSE(is_cup_competition(league)) << league;
  // Leading spaces and case are ignored when comparing competitions, but different names stay
  // different.
  EXPECT_TRUE(same_competition(" Copa del Rey", "copa del rey"));
  EXPECT_FALSE(same_competition("欧冠", "欧联"));
}

}  // namespace
}  // namespace corvane
