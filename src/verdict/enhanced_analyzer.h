#pragma once
// Expected goals of one match from the history graph: each side's recent matches
// (under every spelling of its name), an attack/defence model scaled by the
// league's goal average and home factor and shrunk toward the average for small
// samples, rescaled by the strength tier of the sample's competitions, and the
// score grids of the λ pairs. The market blend, signals, context and verdict of
// the market unit are entries of the same result.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_file.h"
#include "graph/local_graph_storage.h"
#include "model/league_profiles.h"
#include "model/recipe_lambda.h"
#include "model/score_grid.h"
#include "names/team_name_normalizer.h"

namespace corvane {

// Everything analyze_matches knows of one match. The entries of the market unit
// are JSON records (empty records while a step does not apply).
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
  ojson market = ojson::object();  // {implied_probs, implied_lambdas}
  ojson blended = ojson::object();
  ScoreGrid blended_probs;
  ojson handicap_sim = ojson::object();
  ojson handicap_intent = ojson::object();
  ojson league_trap = ojson::object();
  ojson half_full = ojson::object();
  ojson total_tactics = ojson::object();
  ojson psychology = ojson::object();
  ojson context = ojson::object();
  ojson final_prediction = ojson::object();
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
AnalysisResult analysis_result_from_json(const ojson& j);

class EnhancedAnalyzer {
 public:
  // With a store: uses it and never closes it. Without: makes, connects and
  // (at close) closes its own, which it only reads, so the file stays as it was.
  explicit EnhancedAnalyzer(LocalGraphStorage* storage = nullptr);

  void _ensure_connected();
  // Empties the cache; closes an owned store (unchanged, so not saved).
  void close();

  // A team's history by its canonical name; one store query per club and limit.
  std::shared_ptr<const TeamSample> _cached_find_team_matches(const std::string& team_name, int limit = 50,
                                                              const std::string& league = "");

  // `match_league`: the match's competition, when known: a club found by a part
  // of a side's name must fit it, and a tie's first leg must be in the same one.
  // Throws std::runtime_error when a history score cannot be read.
  AnalysisResult analyze_matches(const std::string& home_name, const std::string& away_name,
                                 const ojson& odds_data = ojson(), const std::string& match_date = "",
                                 const ojson& match_data = ojson(), std::optional<double> handicap = std::nullopt,
                                 const ojson& hhad_odds = ojson(), const std::string& match_league = "");

  RawPoisson _simple_poisson(const std::vector<PastMatch>& home_matches, const std::vector<PastMatch>& away_matches,
                             const std::string& home_canon, const std::string& away_canon);
  static ScoreGrid _poisson_probs(double home_lambda, double away_lambda, int max_goals = ANALYSIS_MAX_GOALS);

  // The day of the analysis (YYYY-MM-DD): only matches dated before it enter the
  // histories and everything read from them. Empty (the default): every match.
  void set_as_of(std::string day) {
    _as_of = std::move(day);
    _team_match_cache.clear();
  }
  const std::string& as_of() const { return _as_of; }

  // The adjusted λ pair, and everything read from it, comes from `fn` where it gives one.
  void set_lambda_override(LambdaOverrideFn fn) { _lambda_override = std::move(fn); }

  LocalGraphStorage* storage() const { return _storage; }
  int cache_hits() const { return _cache_hits; }
  int cache_misses() const { return _cache_misses; }

 private:
  const std::string& canonical(const std::string& name);

  LocalGraphStorage* _storage = nullptr;
  std::unique_ptr<LocalGraphStorage> _own_storage;
  bool _owns_storage = false;
  const TeamNameNormalizer* _normalizer = nullptr;
  std::unordered_map<std::string, std::shared_ptr<const TeamSample>> _team_match_cache;
  int _cache_hits = 0;
  int _cache_misses = 0;
  // The normalizer is immutable, so its answers can be kept for the analyzer's
  // life; with a store, the store's memo serves (its queries fill it).
  std::unordered_map<std::string, std::string> _canon_memo;
  LambdaOverrideFn _lambda_override;
  std::string _as_of;
};

}  // namespace corvane
