#pragma once
// Expected goals of one match from the history graph: each side's recent matches
// (under every spelling of its name), an attack/defence model scaled by the
// league's goal average and home factor and shrunk toward the average for small
// samples, rescaled by the strength tier of the sample's competitions, and the
// score grids of the λ pairs. The market blend, signals, context and verdict are
// entries of the same result.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "graph/local_graph_storage.h"
#include "model/league_profiles.h"
#include "model/recipe_lambda.h"
#include "model/score_grid.h"
#include "names/team_name_normalizer.h"
#include "verdict/final_prediction.h"
#include "verdict/market_blend.h"
#include "verdict/market_signals.h"
#include "verdict/match_context.h"

namespace corvane {

// The prices analyze_matches reads.
struct MatchOdds {
  std::optional<OddsTriple> had;   // win/draw/lose
  std::optional<OddsTriple> hhad;  // the handicap pool's
};
// The odds of a feed's records: odds_data when not empty, else the win/draw/lose
// of match_data's spf_odds (or odds) when all three are above 0; the handicap
// pool from hhad_odds.
MatchOdds match_odds_from_feed(const ojson& odds_data, const ojson& match_data = {}, const ojson& hhad_odds = {});

// Everything analyze_matches knows of one match. A step that does not apply
// leaves its entry absent (written as an empty record).
struct AnalysisResult {
  std::string home_team;  // canonical names
  std::string away_team;
  std::string home_original_name;  // as given
  std::string away_original_name;
  DataQuality home_quality;  // "data_quality": {"home", "away"}
  DataQuality away_quality;
  OpponentStrength home_strength;  // "opponent_strength": {"home", "away"}
  OpponentStrength away_strength;
  RawPoisson raw_poisson;
  ScoreGrid adjusted_poisson;
  MarketReading market;
  Blend blended;
  ScoreGrid blended_probs;
  std::optional<HandicapSim> handicap_sim;
  std::optional<HandicapIntent> handicap_intent;
  std::optional<LeagueTrap> league_trap;
  HalfFull half_full;
  TotalTactics total_tactics;
  std::optional<PsychologyGap> psychology;
  MatchContext context;
  FinalPrediction final_prediction;
  // "data": the first 5 matches of each history (newest first) and the history sizes.
  std::vector<GraphMatch> home_matches;
  std::vector<GraphMatch> away_matches;
  int home_total = 0;
  int away_total = 0;
  // A line about clubs found through a part of a side's name (see
  // partial_name_notice), empty when none; for the caller to show, not part of the record.
  std::string home_name_note;
  std::string away_name_note;
};
ojson to_json(const AnalysisResult& r);

class EnhancedAnalyzer {
 public:
  // With a store: uses it and never closes it. Without: makes, connects and
  // (at close) closes its own, which it only reads, so the file stays as it was.
  explicit EnhancedAnalyzer(LocalGraphStorage* storage = nullptr);

  void ensure_connected();
  // Empties the cache; closes an owned store (unchanged, so not saved).
  void close();

  // A team's history by its canonical name; one store query per club and limit.
  std::shared_ptr<const TeamSample> cached_find_team_matches(const std::string& team_name, int limit = 50,
                                                             const std::string& league = "");

  // `match_league`: the match's competition, when known: a club found by a part
  // of a side's name must fit it, and a tie's first leg must be in the same one.
  // Throws std::runtime_error when a history score cannot be read.
  AnalysisResult analyze_matches(const std::string& home_name, const std::string& away_name, const MatchOdds& odds = {},
                                 const std::string& match_date = "", std::optional<double> handicap = std::nullopt,
                                 const std::string& match_league = "");

  RawPoisson simple_poisson(const std::vector<PastMatch>& home_matches, const std::vector<PastMatch>& away_matches,
                            const std::string& home_canon, const std::string& away_canon);

  // The day of the analysis (YYYY-MM-DD): only matches dated before it enter the
  // histories and everything read from them. Empty (the default): every match.
  void set_as_of(std::string day) {
    as_of_ = std::move(day);
    team_match_cache_.clear();
  }
  const std::string& as_of() const { return as_of_; }

  // The adjusted λ pair, and everything read from it, comes from `fn` where it gives one.
  void set_lambda_override(LambdaOverrideFn fn) { lambda_override_ = std::move(fn); }

  LocalGraphStorage* storage() const { return storage_; }
  int cache_hits() const { return cache_hits_; }
  int cache_misses() const { return cache_misses_; }

 private:
  const std::string& canonical(const std::string& name);

  LocalGraphStorage* storage_ = nullptr;
  std::unique_ptr<LocalGraphStorage> own_storage_;
  bool owns_storage_ = false;
  const TeamNameNormalizer* normalizer_ = nullptr;
  std::unordered_map<std::string, std::shared_ptr<const TeamSample>> team_match_cache_;
  int cache_hits_ = 0;
  int cache_misses_ = 0;
  // The normalizer is immutable, so its answers can be kept for the analyzer's
  // life; with a store, the store's memo serves (its queries fill it).
  std::unordered_map<std::string, std::string> canon_memo_;
  LambdaOverrideFn lambda_override_;
  std::string as_of_;
};

}  // namespace corvane
