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

// A 0..6 x 0..6 Poisson score grid (cut, not rescaled).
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

// The 0..max_goals x 0..max_goals grid of `home_lambda` and `away_lambda` (cut, not rescaled).
ScoreGrid poisson_score_grid(double home_lambda, double away_lambda, int max_goals = MAX_GOALS);

}  // namespace corvane
