// analyze_matches hands each market step the inputs it is meant to read.
#include <filesystem>

#include <gtest/gtest.h>

#include "verdict/enhanced_analyzer.h"
#include "verdict/market_blend.h"
#include "verdict/market_signals.h"
#include "verdict/match_context.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Members are built in declaration order: the folder, then CORVANE_ROOT and CORVANE_RESOURCES
// pointing into it, then the store over a copied graph, then the analyzer. Reordering them would
// build the store before the environment is set.
struct AnalyzerWorld {
  TempDir root;
  ScopedEnv env_root{"CORVANE_ROOT", root.path().string()};
  ScopedEnv env_res{"CORVANE_RESOURCES", (root.path() / "resources").string()};
  LocalGraphStorage store;
  EnhancedAnalyzer analyzer;

  // The comma expression connects the store before its address is handed to the analyzer.
  AnalyzerWorld() : store(ojson::object(), copy_graph(root.path())), analyzer((store.connect(), &store)) {}

  // Works on a copy so the test never writes to the shared fixture.
  static fs::path copy_graph(const fs::path& dir) {
    fs::path file = dir / "graph_db_data.json";
    fs::copy_file(fs::path(CORVANE_FIXTURES_DIR) / "analyze" / "graph_db_data.json", file);
    return file;
  }
};

const OddsTriple HAD{2.10, 3.40, 3.20};
const OddsTriple HHAD{4.20, 3.60, 1.62};
// Result odds only, with no handicap-pool triple.
const MatchOdds ODDS{HAD, std::nullopt};

TEST(AnalyzeMatchesMarket, EveryStepReadsItsInputs) {
  AnalyzerWorld w;
  // A -1.0 handicap with both triples, so every market step gets its inputs.
  const AnalysisResult a = w.analyzer.analyze_matches("马尔默", "哈马比", {HAD, HHAD}, "2026-03-15", -1.0);
  ojson r = to_json(a);
  const ImpliedProbs implied = implied_probability_from_odds(HAD);
  EXPECT_EQ(r["market"], ojson({{"implied_probs", implied.to_json()},
                                {"implied_lambdas", implied_lambda_from_odds(implied).to_json()}}));
  double spread = 0.4398 - 0.2716;
  // The market pair reproduces the odds' home and away shares (1.36 / 1.05 goals).
  EXPECT_EQ(r["market"]["implied_lambdas"], ojson({{"home_lambda", 1.36}, {"away_lambda", 1.05}}));
  // 1.36/1.05 is the market pair checked just above; the expected blend is rebuilt from fixed
  // numbers and compared whole.
  EXPECT_EQ(r["blended"], blend_lambdas(1.43, 1.04, 1.36, 1.05, "orange", "orange", 0.0765, spread).to_json());
  const ojson& grid = r["blended_probs"];
  const ScoreGrid& g = a.blended_probs;
  EXPECT_EQ(grid["home_lambda"], r["blended"]["home_lambda"]);
  // The handicap simulation reads the blended grid's score matrix, and psychology compares the
  // blended shares with the odds' implied ones.
  EXPECT_EQ(r["handicap_sim"], simulate_handicap_scores(g.score_matrix, -1.0)->to_json());
  EXPECT_EQ(r["psychology"], analyze_psychology_gap(g.probabilities, implied).to_json());
  EXPECT_EQ(r["handicap_intent"], analyze_handicap_intent(HAD, HHAD, -1.0)->to_json());
  EXPECT_EQ(r["league_trap"], ojson::object());  // 瑞超 with a strong home side: no cold spot
  // Unlike the steps above, half_full gets the raw Poisson rates, not the blended ones.
  EXPECT_EQ(r["half_full"],
            predict_half_full(g.probabilities, a.raw_poisson.home_lambda, a.raw_poisson.away_lambda).to_json());
  EXPECT_EQ(r["total_tactics"], analyze_total_tactics(g.expected_total_goals, g.over_25_prob, "瑞超").to_json());
  // The 8 March meeting was a league match: history, not a first leg.
  EXPECT_EQ(r["context"]["aggregate_score"], nullptr);
  EXPECT_EQ(r["context"]["last_meeting"]["date"], "2026-03-08");

  const ojson& fp = r["final_prediction"];
  // The final prediction must copy each step's summary field rather than derive its own.
  EXPECT_EQ(fp["probabilities"], grid["probabilities"]);
  EXPECT_EQ(fp["handicap_sim"], r["handicap_sim"]);
  EXPECT_EQ(fp["handicap_intent_summary"], r["handicap_intent"]["detail"]);
  EXPECT_EQ(fp["half_full_summary"], r["half_full"]["rhythm"]);
  EXPECT_EQ(fp["total_tactics_summary"], r["total_tactics"]["advice"]);
  EXPECT_EQ(fp["blend_weight"], ojson({{"model", 0.24}, {"market", 0.76}}));
  EXPECT_TRUE(fp["handicap_tip"].get<std::string>().starts_with("让球主让-1球 → 模拟 让胜"));
  EXPECT_EQ(fp["market_direction"], "主胜");
}

TEST(AnalyzeMatchesMarket, OptionalInputsAndTheirAbsence) {
  AnalyzerWorld w;
  // Odds taken from an on-sale record give the same market as odds given directly.
  ojson match_data = {{"spf_odds", {{"w", "2.10"}, {"d", "3.40"}, {"l", "3.20"}}}};
  ojson from_record =
      to_json(w.analyzer.analyze_matches("马尔默", "哈马比", match_odds_from_feed(ojson(), match_data)));
  ojson direct = to_json(w.analyzer.analyze_matches("马尔默", "哈马比", ODDS));
  EXPECT_EQ(from_record["market"], direct["market"]);
  // ODDS has no handicap triple and no handicap is passed, so both handicap steps stay empty
  // objects and the tip is an empty string.
  EXPECT_EQ(direct["handicap_sim"], ojson::object());
  EXPECT_EQ(direct["handicap_intent"], ojson::object());
  EXPECT_EQ(direct["final_prediction"]["handicap_tip"], "");

  // No odds with a level handicap: the simulation still runs at 0.0, the market falls back to 1.0
  // a side, and intent stays empty.
  ojson level = to_json(w.analyzer.analyze_matches("马尔默", "哈马比", {}, "", 0.0));
  EXPECT_EQ(level["handicap_sim"]["handicap"], 0.0);
  EXPECT_EQ(level["market"]["implied_lambdas"], ojson({{"home_lambda", 1.0}, {"away_lambda", 1.0}}));
  EXPECT_EQ(level["handicap_intent"], ojson::object());  // no handicap-pool odds
}

TEST(AnalyzeMatchesMarket, WithoutUsableOddsTheModelStandsAlone) {
  AnalyzerWorld w;
  const ojson no_home_price = {{"draw", 3.40}, {"lose", 3.20}};
  const ojson incomplete_record = {{"spf_odds", {{"win", "2.10"}, {"draw", ""}, {"lose", "3.20"}}}};
  struct Case {
    ojson odds, match_data;
  };
  // No odds at all, odds without a home price, and a record with an empty draw price: each must be
  // handled exactly as missing odds.
  const Case cases[] = {{ojson(), ojson()}, {no_home_price, ojson()}, {ojson(), incomplete_record}};
  for (const auto& c : cases) {
    ojson r = to_json(
        w.analyzer.analyze_matches("马尔默", "哈马比", match_odds_from_feed(c.odds, c.match_data), "2026-03-15"));
    const ojson& adjusted = r["adjusted_poisson"];
    // The fallback shares 0.33/0.34/0.33 and the 1.0/1.0 pair are recorded even though they carry
    // no weight.
    EXPECT_EQ(r["market"], ojson({{"implied_probs", {{"home", 0.33}, {"draw", 0.34}, {"away", 0.33}}},
                                  {"implied_lambdas", {{"home_lambda", 1.0}, {"away_lambda", 1.0}}}}))
        << c.odds.dump();
    // The model-only blend is rebuilt from the adjusted pair, with 0.08 and 0.34 - 0.33 as its
    // last two arguments.
    EXPECT_EQ(r["blended"], model_only_blend(adjusted["home_lambda"].get<double>(),
                                             adjusted["away_lambda"].get<double>(), 0.08, 0.34 - 0.33)
                                .to_json());
    EXPECT_EQ(r["blended_probs"]["probabilities"], adjusted["probabilities"]);
    EXPECT_EQ(r["psychology"], ojson::object());
    const ojson& fp = r["final_prediction"];
    EXPECT_EQ(fp["blend_weight"], ojson({{"model", 1.0}, {"market", 0.0}}));
    EXPECT_EQ(fp["psychology_summary"], "");
    // No warning line may carry the psychology marker when there is no market to compare with.
    for (const auto& line : fp["warnings"]) EXPECT_EQ(line.get<std::string>().find("🧠"), std::string::npos) << line;
  }
  // With real odds the same match is pulled toward the market.
  ojson with = to_json(w.analyzer.analyze_matches("马尔默", "哈马比", ODDS, "2026-03-15"));
  // Real odds give the market 0.76 of the weight, as in the first test.
  EXPECT_EQ(with["blended"]["market_weight"], 0.76);
  EXPECT_FALSE(with["psychology"].empty());
}

}  // namespace
}  // namespace corvane
