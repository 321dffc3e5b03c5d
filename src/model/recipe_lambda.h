#pragma once
// The recipe's expected goals of one match: each side's recent matches, an
// attack/defence model scaled by the league's goal average and home factor and
// shrunk toward the average for small samples.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_file.h"
#include "graph/match_scores.h"

namespace corvane {

constexpr double LAMBDA_MIN = 0.3;
constexpr double LAMBDA_MAX = 5.0;

// The raw estimate of EnhancedAnalyzer::simple_poisson.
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

}  // namespace corvane
