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
#include "graph/league_profiles.h"
#include "graph/local_graph_storage.h"
#include "graph/team_name_normalizer.h"
#include "graph/max_goals.h"

namespace corvane {

constexpr double LAMBDA_MIN = 0.3;
constexpr double LAMBDA_MAX = 5.0;

// The raw estimate of _simple_poisson.
struct RawPoisson {
  double home_lambda = 0;  // limited to 0.3 ... 5.0, rounded to 2 decimals
  double away_lambda = 0;
  double home_attack_index = 0;  // shrunk indexes, rounded to 2 decimals
  double home_defense_index = 0;
  double away_attack_index = 0;
  double away_defense_index = 0;
  int home_match_count = 0;  // scored matches in each sample
  int away_match_count = 0;
  double league_avg_goals = 0;  // total goals per match of the dominant league, as looked up
  double ha_factor = 0;
  std::string dominant_league;
};
ojson to_json(const RawPoisson& r);
RawPoisson raw_poisson_from_json(const ojson& j);

struct GridProbabilities {
  double home = 0;  // percent, 1 decimal
  double draw = 0;
  double away = 0;
};

// A 0..6 x 0..6 Poisson score grid (cut, not rescaled).
struct ScoreGrid {
  double home_lambda = 0;  // as given, rounded to 2 decimals
  double away_lambda = 0;
  GridProbabilities probabilities;
  std::vector<std::pair<std::string, double>> top_scores;  // "{i}:{j}" -> percent, 1 decimal
  double over_25_prob = 0;                                  // percent, 1 decimal
  double over_35_prob = 0;
  double expected_total_goals = 0;                           // 2 decimals
  std::vector<std::pair<std::string, double>> score_matrix;  // "{i}:{j}" -> fraction, i then j
};
ojson to_json(const ScoreGrid& g);
ScoreGrid score_grid_from_json(const ojson& j);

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
};
ojson to_json(const AnalysisResult& r);
AnalysisResult analysis_result_from_json(const ojson& j);

// A league's figures as the recipe scales by them.
struct LeagueScale {
  double avg_goals = 2.6;  // total goals per match
  double ha_factor = 1.08;
};
using CanonicalFn = std::function<const std::string&(const std::string&)>;
using LeagueScaleFn = std::function<LeagueScale(const std::string&)>;

// The recipe's raw estimate: `canonical` names the side of a stored match,
// `scale` gives the dominant league's figures.
RawPoisson recipe_raw_poisson(const std::vector<PastMatch>& home_matches, const std::vector<PastMatch>& away_matches,
                              const std::string& home_canon, const std::string& away_canon,
                              const CanonicalFn& canonical, const LeagueScaleFn& scale);

// Another model's λ pair for a match: (dominant league, canonical home,
// canonical away, match date) -> pair, or nullopt to keep the recipe's.
using LambdaOverrideFn = std::function<std::optional<std::pair<double, double>>(
    const std::string&, const std::string&, const std::string&, const std::string&)>;

class EnhancedAnalyzer {
 public:
  // With a store: uses it and never closes it. Without: makes, connects and
  // (at close) saves its own.
  explicit EnhancedAnalyzer(LocalGraphStorage* storage = nullptr);

  void _ensure_connected();
  // Empties the cache; closes (and so saves) an owned store.
  void close();

  // A team's history by its canonical name; one store query per club and limit.
  std::shared_ptr<const TeamSample> _cached_find_team_matches(const std::string& team_name, int limit = 50);

  // Throws std::runtime_error when a history score cannot be read.
  AnalysisResult analyze_matches(const std::string& home_name, const std::string& away_name,
                                 const ojson& odds_data = ojson(), const std::string& match_date = "",
                                 const ojson& match_data = ojson(), std::optional<double> handicap = std::nullopt,
                                 const ojson& hhad_odds = ojson());

  RawPoisson _simple_poisson(const std::vector<PastMatch>& home_matches,
                             const std::vector<PastMatch>& away_matches, const std::string& home_canon,
                             const std::string& away_canon);
  static ScoreGrid _poisson_probs(double home_lambda, double away_lambda, int max_goals = MAX_GOALS);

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
};

// The odds record analyze_matches reads: odds_data when not empty, else the
// win/draw/lose of match_data's spf_odds (or odds) when all three are above 0.
std::optional<ojson> _select_match_odds(const ojson& odds_data, const ojson& match_data);


}  // namespace corvane
