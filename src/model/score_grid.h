#pragma once
// The independent Poisson score grid of a λ pair, with the readings the
// analysis shows of it (outcome shares, likeliest scores, totals).
#include <string>
#include <utility>
#include <vector>

#include "base/json_file.h"
#include "base/poisson.h"

namespace corvane {

struct GridProbabilities {
  double home = 0;  // percent, 1 decimal
  double draw = 0;
  double away = 0;
};

// The analysis grids run to 10 goals a side: past that lies 0.4% of the mass at
// λ 4.2 and 1.4% at λ 5, which the renormalisation shares out.
inline constexpr int ANALYSIS_MAX_GOALS = 10;

// A 0..max x 0..max Poisson score grid, renormalised to the whole: outcome
// shares, totals and scores are shares of 100%.
struct ScoreGrid {
  double home_lambda = 0;  // as given, rounded to 2 decimals
  double away_lambda = 0;
  GridProbabilities probabilities;
  std::vector<std::pair<std::string, double>> top_scores;  // "{i}:{j}" -> percent, 1 decimal
  double over_25_prob = 0;                                 // percent, 1 decimal
  double over_35_prob = 0;
  double expected_total_goals = 0;                           // 2 decimals
  std::vector<std::pair<std::string, double>> score_matrix;  // "{i}:{j}" -> fraction, i then j
};
ojson to_json(const ScoreGrid& g);
ScoreGrid score_grid_from_json(const ojson& j);

// The 0..max_goals x 0..max_goals grid of `home_lambda` and `away_lambda`, renormalised.
ScoreGrid poisson_score_grid(double home_lambda, double away_lambda, int max_goals = ANALYSIS_MAX_GOALS);

}  // namespace corvane
