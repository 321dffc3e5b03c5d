/*
 * Checks the Poisson score grid, the per-team rates of simple_poisson, how match_odds_from_feed
 * chooses odds, the key order of the analysis record, and analyze_matches over small graphs in a
 * temp folder. One worked example runs twice: as GraphMatch lists, and as a graph with one club
 * split over two team nodes. Both runs must give the same 1.69 and 0.94. Graph tests point
 * CORVANE_ROOT at the folder and connect a LocalGraphStorage before lending it to the analyzer.
 */
#include "verdict/enhanced_analyzer.h"
#include "graph/local_graph_storage_detail.h"
#include "verdict/market_blend.h"

#include <gtest/gtest.h>

#include "graph/past_match_list.h"

#include "graph/graph_fixture.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

// A played (or, with null scores, unplayed) history match.
GraphMatch played(const std::string& home, const std::string& away, ojson hs, ojson as,
                  const std::string& competition = "Alpha Cup") {
  // Scores stay raw JSON, so callers can pass ints, texts, doubles or null and exercise the score
  // reader.
  return GraphMatch{{"date", "2026-01-01"},   {"home_score", hs},
                    {"away_score", as},       {"competition_name", competition},
                    {"home_team_name", home}, {"away_team_name", away}};
}

// Keys in the object's iteration order, used to check the order in which records are written.
std::vector<std::string> keys_of(const ojson& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

TEST(PoissonGrid, EvenPairTiesKeepGridOrder) {
  // At λ 1/1 the cells 0:0, 0:1, 1:0 and 1:1 all equal e^-2 ≈ 13.5%, so their order shows that
  // ties keep grid order. 0:2 (6.8%) comes before 2:0 for the same reason.
  ScoreGrid g = poisson_score_grid(1.0, 1.0);
  ASSERT_EQ(g.top_scores.size(), 5u);
  std::vector<std::pair<std::string, double>> top = {
      {"0:0", 13.5}, {"0:1", 13.5}, {"1:0", 13.5}, {"1:1", 13.5}, {"0:2", 6.8}};
  EXPECT_EQ(g.top_scores, top);
  EXPECT_EQ(g.probabilities.home, 34.6);
  EXPECT_EQ(g.probabilities.draw, 30.9);
  EXPECT_EQ(g.probabilities.away, 34.6);
  // The total is Poisson with mean 2, so over 2.5 is 1 - e^-2 (1 + 2 + 2) ≈ 32.3%.
  EXPECT_EQ(g.over_25_prob, 32.3);
  EXPECT_EQ(g.over_35_prob, 14.3);
  EXPECT_EQ(g.expected_total_goals, 2.0);

  // 0 to 10 goals a side.
  ASSERT_EQ(g.score_matrix.size(), 121u);
  EXPECT_EQ(g.score_matrix.front().first, "0:0");
  // Index 11 is 1:0, so cells run home-major: index = home × 11 + away.
  EXPECT_EQ(g.score_matrix[11].first, "1:0");
  EXPECT_EQ(g.score_matrix.back().first, "10:10");
  EXPECT_NEAR(g.score_matrix.front().second, std::exp(-2.0), 1e-8);  // fractions, not percent

  ojson j = to_json(g);
  EXPECT_EQ(keys_of(j),
            (std::vector<std::string>{"home_lambda", "away_lambda", "probabilities", "top_scores", "over_25_prob",
                                      "over_35_prob", "expected_total_goals", "score_matrix"}));
  EXPECT_EQ(j["top_scores"][0].dump(), R"(["0:0",13.5])");
  // Reading the record back and writing it again must give the same JSON.
  EXPECT_EQ(to_json(score_grid_from_json(j)), j);
}

TEST(PoissonGrid, UnevenPair) {
  ScoreGrid g = poisson_score_grid(1.5, 1.2);
  EXPECT_EQ(g.probabilities.home, 44.1);
  EXPECT_EQ(g.probabilities.draw, 25.5);
  EXPECT_EQ(g.probabilities.away, 30.4);
  std::vector<std::pair<std::string, double>> top = {
      {"1:1", 12.1}, {"1:0", 10.1}, {"2:1", 9.1}, {"0:1", 8.1}, {"2:0", 7.6}};
  EXPECT_EQ(g.top_scores, top);
  EXPECT_EQ(g.over_25_prob, 50.6);
  EXPECT_EQ(g.over_35_prob, 28.6);
  EXPECT_EQ(g.expected_total_goals, 2.7);
}

// At λ 4.19 / 0.92 a 0–6 grid holds only 86.9% of the mass; the analysis grid's
// figures are shares of the whole.
TEST(PoissonGrid, LopsidedPairAddsUpToTheWhole) {
  ScoreGrid g = poisson_score_grid(4.19, 0.92);
  double cells = 0, home = 0, over25 = 0;
  for (const auto& [score, p] : g.score_matrix) {
    cells += p;
    int h = std::stoi(score.substr(0, score.find(':'))), a = std::stoi(score.substr(score.find(':') + 1));
    if (h > a) home += p;
    if (h + a > 2) over25 += p;
  }
  EXPECT_NEAR(cells, 1.0, 1e-12);
  EXPECT_NEAR(g.probabilities.home + g.probabilities.draw + g.probabilities.away, 100.0, 0.15);  // rounding only
  EXPECT_EQ(g.probabilities.home, 89.9);                                                         // 76.8 on the cut grid
  EXPECT_EQ(g.probabilities.draw, 6.4);
  EXPECT_EQ(g.probabilities.away, 3.6);
  // The headline percentages must agree with sums over the matrix to within rounding.
  EXPECT_NEAR(g.probabilities.home, home * 100, 0.05);
  EXPECT_EQ(g.over_25_prob, 88.4);
  EXPECT_NEAR(g.over_25_prob, over25 * 100, 0.05);
  std::vector<std::pair<std::string, double>> top = {
      {"4:0", 7.8}, {"3:0", 7.4}, {"4:1", 7.2}, {"3:1", 6.8}, {"5:0", 6.5}};
  EXPECT_EQ(g.top_scores, top);
}

TEST(SimplePoisson, TwoUnknownTeamsGetTheLeagueSideAverage) {
  EnhancedAnalyzer analyzer;
  // No histories: both sides get the 1.3 side rate, and the home one is multiplied by the 1.08
  // factor (1.404, written as 1.4).
  RawPoisson r = analyzer.simple_poisson({}, {}, "甲队", "乙队");
  EXPECT_EQ(r.home_lambda, 1.4);  // 1.3 x 1.08
  EXPECT_EQ(r.away_lambda, 1.3);
  EXPECT_EQ(r.home_attack_index, 1.0);
  EXPECT_EQ(r.away_defense_index, 1.0);
  EXPECT_EQ(r.home_match_count, 0);
  EXPECT_EQ(r.league_avg_goals, 2.6);  // the looked-up total, not the per-side value
  EXPECT_EQ(r.ha_factor, 1.08);
  EXPECT_EQ(r.dominant_league, "");
  EXPECT_EQ(analyzer.storage(), nullptr);  // pure arithmetic: no store made
}

TEST(SimplePoisson, WorkedExample) {
  // Home side: 10 scored matches, 15 for and 10 against (5 at home 2:1, 5 away 1:1),
  // plus an unplayed one. Away side: 8 scored matches, 8 for and 12 against.
  std::vector<GraphMatch> home, away;
  // Scores come as ints, texts and doubles, and every form must read as the same number.
  for (int k = 0; k < 5; ++k) home.push_back(played("Home Town", "Rival " + std::to_string(k), 2, "1"));
  for (int k = 0; k < 5; ++k) home.push_back(played("Rival " + std::to_string(k), "Home Town", "1", 1.0));
  // Null scores: this match is not among the 10 scored matches, yet it still counts toward the
  // competition tally.
  home.push_back(played("Home Town", "Late", nullptr, nullptr));
  for (int k = 0; k < 4; ++k) away.push_back(played("Away Town", "Other", 1, 2, "Beta League"));
  for (int k = 0; k < 4; ++k) away.push_back(played("Other", "Away Town", 1, 1, "Beta League"));

  EnhancedAnalyzer analyzer;
  RawPoisson r = analyzer.simple_poisson(past_matches_of(home), past_matches_of(away), "Home Town", "Away Town");
  // The figures fit (goals + 5 × 1.3) / ((matches + 5) × 1.3). Home attack is (15 + 6.5) / 19.5 =
  // 1.10 and home defence 16.5 / 19.5 = 0.85. Away attack is 14.5 / 16.9 = 0.86 and away defence
  // 18.5 / 16.9 = 1.09.
  EXPECT_EQ(r.home_attack_index, 1.10);
  EXPECT_EQ(r.home_defense_index, 0.85);
  EXPECT_EQ(r.away_attack_index, 0.86);
  EXPECT_EQ(r.away_defense_index, 1.09);
  // On the unrounded indices, 1.404 × 1.103 × 1.095 ≈ 1.69 and 1.3 × 0.858 × 0.846 ≈ 0.94.
  EXPECT_EQ(r.home_lambda, 1.69);
  EXPECT_EQ(r.away_lambda, 0.94);
  EXPECT_EQ(r.home_match_count, 10);
  EXPECT_EQ(r.away_match_count, 8);
  // Eleven Alpha Cup matches, the unplayed one included, against eight of Beta League.
  EXPECT_EQ(r.dominant_league, "Alpha Cup");  // 11 of 19

  // A node name that does not normalise to the canonical name counts the team as
  // the away side everywhere: its 2:1 home wins become 1:2 defeats.
  RawPoisson swapped = analyzer.simple_poisson(past_matches_of(home), past_matches_of(away), "Home City", "Away Town");
  EXPECT_EQ(swapped.home_attack_index, 0.85);   // 10 for
  EXPECT_EQ(swapped.home_defense_index, 1.10);  // 15 against
}

TEST(SimplePoisson, DominantLeagueTieGoesToTheFirstMetAndAttackHasAFloor) {
  std::vector<GraphMatch> home, away;
  // k % 2 alternates First and Second starting with First, 25 each; the two away matches bring
  // both to 26.
  for (int k = 0; k < 50; ++k) home.push_back(played("Blanks", "X", 0, 1, k % 2 ? "Second" : "First"));
  away.push_back(played("Y", "Z", 1, 1, "Second"));
  away.push_back(played("Y", "Z", 1, 1, "First"));
  EnhancedAnalyzer analyzer;
  RawPoisson r = analyzer.simple_poisson(past_matches_of(home), past_matches_of(away), "Blanks", "Z");
  EXPECT_EQ(r.dominant_league, "First");  // 26 : 26, First met first
  // The same fit gives 6.5 / 71.5 ≈ 0.09, which is lifted to the 0.3 floor.
  EXPECT_EQ(r.home_attack_index, 0.3);    // (0 + 5) / 55 floored
}

TEST(SimplePoisson, UnreadableScoreRaises) {
  EnhancedAnalyzer analyzer;
  // Each bad value sits in the second match, after a readable one, and must raise a runtime_error
  // carrying the unreadable-score message.
  for (ojson bad : {ojson("2.5"), ojson(""), ojson("two"), ojson(true), ojson::array()}) {
    std::vector<GraphMatch> home = {played("A", "B", 1, 0), played("A", "B", bad, 0)};
    try {
      analyzer.simple_poisson(past_matches_of(home), {}, "A", "C");
      ADD_FAILURE() << "no failure for " << bad.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("比分无法读取"), std::string::npos) << e.what();
    }
  }
}

TEST(MatchOdds, OddsDataFirstThenFeedRecordWhenComplete) {
  // Turns an optional triple into a vector, so absent and present odds compare in one expression.
  auto prices = [](const std::optional<OddsTriple>& t) {
    return t ? std::vector<double>{t->win, t->draw, t->lose} : std::vector<double>{};
  };
  ojson given = {{"win", 2.5}, {"draw", "3.2"}, {"lose", 2.8}};
  ojson hhad = {{"win", "1.9"}, {"draw", 3.4}, {"lose", "0"}};
  // Given odds win over the feed record; the handicap triple is read from its own argument.
  MatchOdds odds = match_odds_from_feed(given, ojson(), hhad);
  EXPECT_EQ(prices(odds.had), (std::vector<double>{2.5, 3.2, 2.8}));
  EXPECT_EQ(prices(odds.hhad), (std::vector<double>{1.9, 3.4, 0}));  // an unusable price reads as 0
  ojson feed = {{"spf_odds", ojson::object()}, {"odds", {{"w", "2.10"}, {"draw", 0}, {"d", "3.20"}, {"l", "3.05"}}}};
  // With spf_odds empty the prices come from odds, read under w, d and l; the zero under draw does
  // not displace d's 3.20.
  EXPECT_EQ(prices(match_odds_from_feed(ojson::object(), feed).had), (std::vector<double>{2.1, 3.2, 3.05}));
  ojson partial = {{"spf_odds", {{"win", 2.0}, {"draw", 3.0}}}};
  // A record missing one of the three prices gives no triple at all.
  EXPECT_FALSE(match_odds_from_feed(ojson(), partial).had.has_value());
  EXPECT_FALSE(match_odds_from_feed(ojson(), ojson()).had.has_value());
  EXPECT_FALSE(match_odds_from_feed(ojson(), ojson()).hhad.has_value());
}

TEST(AnalysisResultRecord, KeysInOrderAndEmptyRecordsForStepsThatDidNotApply) {
  // A partly filled result: every step left unset must still appear, as an empty object or a
  // default.
  AnalysisResult r;
  r.home_team = "安德莱赫特";
  r.home_original_name = "安德莱";
  r.raw_poisson.home_lambda = 1.4;
  r.adjusted_poisson = poisson_score_grid(1.4, 1.3);
  r.blended_probs = r.adjusted_poisson;
  r.home_quality = make_quality(0);
  r.away_quality = make_quality(16);
  for (int k = 0; k < 7; ++k) r.home_matches.push_back(played("A", "B", k, 0));
  r.home_total = 7;
  ojson j = to_json(r);
  EXPECT_EQ(keys_of(j), (std::vector<std::string>{
                            "home_team",       "away_team",         "home_original_name", "away_original_name",
                            "data_quality",    "opponent_strength", "raw_poisson",        "adjusted_poisson",
                            "market",          "blended",           "blended_probs",      "handicap_sim",
                            "handicap_intent", "league_trap",       "half_full",          "total_tactics",
                            "psychology",      "context",           "final_prediction",   "data"}));
  // Only five histories are written, but home_total keeps the count of seven.
  EXPECT_EQ(j["data"]["home_matches"].size(), 5u);  // first five only
  EXPECT_EQ(j["data"]["home_total"], 7);
  // make_quality(0) yields the red tier.
  EXPECT_EQ(j["data_quality"]["home"]["tier"], "red");
  for (const char* step : {"handicap_sim", "handicap_intent", "league_trap", "psychology"})
    EXPECT_TRUE(j[step].is_object() && j[step].empty()) << step;
  EXPECT_EQ(j["context"].dump(),
            R"({"first_leg_found":false,"first_leg":null,"is_two_legged":false,"aggregate_score":null,)"
            R"("tactical_implication":"","rotation_risk":"无"})");
  EXPECT_EQ(j["final_prediction"]["market_direction"], nullptr);
  EXPECT_EQ(j["final_prediction"]["blend_weight"].dump(), R"({"model":0.5,"market":0.5})");
}

// The worked example as a graph: the home club split over two team nodes
// ("Anderlecht" and "安德莱"), 10 scored matches 15:10 and one unplayed; the away
// side 8 scored matches 8:12.
std::vector<testing_graph::Match> worked_example_matches() {
  // Each entry gives an id, a day, home and away team ids, the two scores and the competition, in
  // the order the values show.
  std::vector<testing_graph::Match> ms;
  auto day = [](int k) { return "2026-01-" + std::string(k < 10 ? "0" : "") + std::to_string(k); };
  // Node a wins 2:1 five times at home and node b draws 1:1 five times away, so the club totals 15
  // for and 10 against, as in the list version.
  for (int k = 1; k <= 5; ++k)
    ms.push_back({"h" + std::to_string(k), day(k), "a", "r" + std::to_string(k), 2, "1", "Alpha Cup"});
  for (int k = 6; k <= 10; ++k)
    ms.push_back({"h" + std::to_string(k), day(k), "r" + std::to_string(k), "b", 1, 1, "Alpha Cup"});
  // b's unplayed match on the 11th is the newest, which is why the histories start at 2026-01-11.
  ms.push_back({"h11", day(11), "b", "r11", nullptr, nullptr, "Alpha Cup"});
  // The away club far loses 1:2 four times at home and draws 1:1 four times away: 8 for, 12
  // against.
  for (int k = 12; k <= 15; ++k)
    ms.push_back({"w" + std::to_string(k), day(k), "far", "o" + std::to_string(k), 1, 2, "Beta League"});
  for (int k = 16; k <= 19; ++k)
    ms.push_back({"w" + std::to_string(k), day(k), "o" + std::to_string(k), "far", 1, 1, "Beta League"});
  return ms;
}

std::vector<testing_graph::Team> worked_example_teams() {
  std::vector<testing_graph::Team> ts = {
      {"a", "Anderlecht", ""}, {"b", "安德莱", "安德莱"}, {"far", "远方队", "远方队"}};
  // Rival and Other nodes exist for all 19 numbers, though only some appear in matches.
  for (int k = 1; k <= 19; ++k) {
    ts.push_back({"r" + std::to_string(k), "Rival " + std::to_string(k), ""});
    ts.push_back({"o" + std::to_string(k), "Other " + std::to_string(k), ""});
  }
  return ts;
}

TEST(AnalyzeMatches, TwoUnknownTeamsOnAnEmptyGraph) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
  store.connect();
  EnhancedAnalyzer analyzer(&store);
  AnalysisResult r = analyzer.analyze_matches("甲队", "乙队");
  EXPECT_EQ(r.home_team, "甲队");
  EXPECT_EQ(r.raw_poisson.home_lambda, 1.4);
  EXPECT_EQ(r.raw_poisson.away_lambda, 1.3);
  EXPECT_EQ(r.raw_poisson.home_match_count, 0);
  EXPECT_EQ(r.raw_poisson.dominant_league, "");
  // Without samples the opponent tier is 2.5 and no strength adjustment is made, so the adjusted
  // rates equal the raw ones.
  EXPECT_EQ(r.home_strength.avg_tier, 2.5);
  EXPECT_FALSE(r.home_strength.need_adjustment);
  EXPECT_EQ(r.adjusted_poisson.home_lambda, 1.4);
  EXPECT_EQ(r.adjusted_poisson.away_lambda, 1.3);
  EXPECT_EQ(r.home_quality.tier, "red");
  EXPECT_EQ(r.away_quality.tier, "red");
  EXPECT_EQ(r.home_total, 0);
  // No odds: the market defaults are recorded, but the blend is the model alone
  // and there is no market to read a psychology gap from.
  EXPECT_EQ(r.market.to_json().dump(), R"({"implied_probs":{"home":0.33,"draw":0.34,"away":0.33},)"
                                       R"("implied_lambdas":{"home_lambda":1.0,"away_lambda":1.0}})");
  EXPECT_EQ(r.blended.to_json(), model_only_blend(1.4, 1.3, 0.08, 0.34 - 0.33).to_json());
  EXPECT_EQ(r.blended_probs.home_lambda, 1.4);
  EXPECT_EQ(r.blended_probs.away_lambda, 1.3);
  EXPECT_FALSE(r.psychology.has_value());

  // Odds of the on-sale record (texts) are read when no odds are given.
  ojson feed = {{"spf_odds", {{"win", "2.50"}, {"draw", "3.20"}, {"lose", "2.80"}}}};
  // Worked numbers: 1/2.5 + 1/3.2 + 1/2.8 ≈ 1.0696, so the home share is 0.4 / 1.0696 ≈ 0.374 and
  // the water rate 1 - 1 / 1.0696 ≈ 0.0651.
  AnalysisResult with_odds = analyzer.analyze_matches("甲队", "乙队", match_odds_from_feed(ojson(), feed));
  EXPECT_EQ(with_odds.market.implied_probs.home, 0.374);
  EXPECT_EQ(with_odds.market.implied_probs.water_rate, 0.0651);
  // close on an analyzer that was lent a store leaves that store connected, as checked through the
  // detail accessor.
  analyzer.close();
  EXPECT_TRUE(store_detail::StoreAccess::is_connected(store));  // a store given from outside stays open
}

TEST(AnalyzeMatches, WorkedExampleFromASplitClubAndOneQueryPerClub) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  testing_graph::write_graph(dir.path() / "graph_db_data.json", worked_example_teams(), worked_example_matches());
  LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
  store.connect();
  EnhancedAnalyzer analyzer(&store);

  AnalysisResult r = analyzer.analyze_matches("安德莱", "远方队");
  // The asked name resolves to the canonical club name, and the name as asked is kept as
  // home_original_name.
  EXPECT_EQ(r.home_team, "安德莱赫特");
  EXPECT_EQ(r.home_original_name, "安德莱");
  // Eleven matches counting the unplayed one; the rates use only the ten scored.
  EXPECT_EQ(r.home_total, 11);
  EXPECT_EQ(r.away_total, 8);
  EXPECT_EQ(r.home_matches.size(), 5u);
  EXPECT_EQ(json_str(r.home_matches.front(), "date"), "2026-01-11");  // newest first
  EXPECT_EQ(r.raw_poisson.home_match_count, 10);
  EXPECT_EQ(r.raw_poisson.away_match_count, 8);
  EXPECT_EQ(r.raw_poisson.home_attack_index, 1.10);
  EXPECT_EQ(r.raw_poisson.home_defense_index, 0.85);
  EXPECT_EQ(r.raw_poisson.away_attack_index, 0.86);
  EXPECT_EQ(r.raw_poisson.away_defense_index, 1.09);
  EXPECT_EQ(r.raw_poisson.home_lambda, 1.69);
  EXPECT_EQ(r.raw_poisson.away_lambda, 0.94);
  EXPECT_EQ(r.raw_poisson.dominant_league, "Alpha Cup");
  EXPECT_EQ(r.adjusted_poisson.home_lambda, 1.69);  // tier 2.5 samples: no adjustment
  EXPECT_EQ(r.adjusted_poisson.away_lambda, 0.94);
  EXPECT_EQ(r.home_quality.tier, "yellow");

  ojson j = to_json(r);
  EXPECT_EQ(j["raw_poisson"]["home_lambda"], 1.69);
  EXPECT_EQ(j["data"]["home_matches"].size(), 5u);

  // Another spelling of the same club and the same opponent: answered from the cache.
  analyzer.analyze_matches("Anderlecht", " 远方队 ");
  EXPECT_EQ(analyzer.cache_misses(), 2);
  EXPECT_EQ(analyzer.cache_hits(), 2);
}

// The day of the analysis cuts the histories: a graph with matches on and after
// the day gives the same analysis as one without them.
TEST(AnalyzeMatches, AsOfDayReadsOnlyEarlierMatches) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  const auto teams = worked_example_teams();
  auto later = worked_example_matches();
  // On the day itself, so it must be cut just like the later days.
  later.push_back({"x1", "2026-01-20", "a", "far", 6, 0, "Alpha Cup"});  // on the day itself
  later.push_back({"x2", "2026-02-01", "far", "b", 0, 5, "Alpha Cup"});
  later.push_back({"x3", "2027-01-01", "r1", "far", 4, 4, "Gamma League"});
  auto analysis = [&](const std::vector<testing_graph::Match>& matches, const std::string& as_of) {
    // Each call rewrites the graph file and opens a fresh store and analyzer, so no cache carries
    // over between runs.
    testing_graph::write_graph(dir.path() / "graph_db_data.json", teams, matches);
    LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
    store.connect();
    EnhancedAnalyzer analyzer(&store);
    // The cut is set on the analyzer, and the same day also goes to analyze_matches.
    analyzer.set_as_of(as_of);
    return to_json(analyzer.analyze_matches("安德莱", "远方队", {}, as_of));
  };
  ojson without = analysis(worked_example_matches(), "2026-01-20");
  EXPECT_EQ(without["raw_poisson"]["home_lambda"], 1.69);  // the worked example
  EXPECT_EQ(analysis(later, "2026-01-20"), without);
  // Without the cut the later matches count.
  EXPECT_NE(analysis(later, "")["raw_poisson"], without["raw_poisson"]);
  // An earlier day cuts deeper: of the away side's matches (12th to 19th) one is before the 13th.
  EXPECT_EQ(analysis(later, "2026-01-13")["data"]["away_total"], 1);
}

TEST(AnalyzeMatches, UnreadableHistoryScoreRaises) {
  TempDir dir;
  testing_graph::write_graph(dir.path() / "graph_db_data.json", {{"x", "甲队", ""}, {"y", "乙队", ""}},
                             {{"1", "2026-02-01", "x", "y", "2.5", 1, "Cup"}});
  LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
  store.connect();
  EnhancedAnalyzer analyzer(&store);
  // 丙队 has no node; the error comes from the home side's history, whose 2.5 score cannot be read.
  EXPECT_THROW(analyzer.analyze_matches("甲队", "丙队"), std::runtime_error);
}

TEST(AnalyzeMatches, OwnStoreIsMadeFromRootAndClosedWithoutRewritingTheFile) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  testing_graph::write_graph(dir.path() / "graph_db_data.json", worked_example_teams(), worked_example_matches());
  const auto before = read_text_file(dir.path() / "graph_db_data.json");
  // No store is given, and none exists at construction; analyze_matches makes one from
  // CORVANE_ROOT.
  EnhancedAnalyzer analyzer;
  AnalysisResult r = analyzer.analyze_matches("安德莱", "远方队");
  EXPECT_EQ(r.raw_poisson.home_lambda, 1.69);
  ASSERT_NE(analyzer.storage(), nullptr);
  // Closing an owned store releases it, so storage() turns null.
  analyzer.close();
  EXPECT_EQ(analyzer.storage(), nullptr);
  // The analysis only read the graph, so closing its store leaves the file as it was.
  EXPECT_EQ(read_text_file(dir.path() / "graph_db_data.json"), before);
}

}  // namespace
}  // namespace corvane
