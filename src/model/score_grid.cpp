/*
 * Builds the renormalised Poisson score grid of a λ pair, and converts ScoreGrid to and from JSON.
 * poisson_score_grid fills score_matrix row by row, home goals then away goals, with labelled
 * cells. It divides every cell by the grid's total mass, sums the outcome and over-goal shares,
 * and picks the five likeliest scores. The JSON side keeps score_matrix and top_scores as ordered
 * pairs, so cell order survives a round trip.
 */
#include "model/score_grid.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/json_values.h"
#include "base/numbers.h"

namespace corvane {

namespace {

// Each pair becomes a two-element array [label, value], in list order.
ojson pairs_to_json(const std::vector<std::pair<std::string, double>>& pairs) {
  ojson out = ojson::array();
  for (const auto& [k, v] : pairs) out.push_back(ojson::array({k, v}));
  return out;
}

// Anything other than an array gives an empty list. Elements that are not a [string, number] pair
// are dropped without notice.
std::vector<std::pair<std::string, double>> pairs_from_json(const ojson& j) {
  std::vector<std::pair<std::string, double>> out;
  if (!j.is_array()) return out;
  for (const auto& p : j)
    if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_number())
      out.emplace_back(p[0].get<std::string>(), p[1].get<double>());
  return out;
}

// "{i}:{j}" for the grid's scores, made once.
std::string score_label(int i, int j) {
  // Labels 0:0 ... 15:15 are built once into a static table in row-major order, so score i:j sits
  // at i*16+j. Negative indexes or scores of 16 and above are formatted on every call.
  constexpr int SIDE = 16;
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out;
    for (int a = 0; a < SIDE; ++a)
      for (int b = 0; b < SIDE; ++b) out.push_back(fmt::format("{}:{}", a, b));
    return out;
  }();
  if (i < 0 || j < 0 || i >= SIDE || j >= SIDE) return fmt::format("{}:{}", i, j);
  return labels[static_cast<size_t>(i * SIDE + j)];
}
}  // namespace

ojson to_json(const ScoreGrid& g) {
  ojson j = json_object(8);
  j["home_lambda"] = g.home_lambda;
  j["away_lambda"] = g.away_lambda;
  j["probabilities"] = {{"home", g.probabilities.home}, {"draw", g.probabilities.draw}, {"away", g.probabilities.away}};
  j["top_scores"] = pairs_to_json(g.top_scores);
  j["over_25_prob"] = g.over_25_prob;
  j["over_35_prob"] = g.over_35_prob;
  j["expected_total_goals"] = g.expected_total_goals;
  ojson matrix = ojson::object();
  // Grid keys are distinct scores, so entries go straight in.
  auto& cells = matrix.get_ref<ojson::object_t&>();
  cells.reserve(g.score_matrix.size());
  for (const auto& [k, v] : g.score_matrix) cells.emplace_back(k, v);
  j["score_matrix"] = std::move(matrix);
  return j;
}

// A non-object gives a default ScoreGrid. Missing numbers take json_num_or's default. A
// probabilities member that is not an object leaves the zero shares, and non-numeric matrix cells
// are skipped.
ScoreGrid score_grid_from_json(const ojson& j) {
  ScoreGrid g;
  if (!j.is_object()) return g;
  g.home_lambda = json_num_or(j, "home_lambda");
  g.away_lambda = json_num_or(j, "away_lambda");
  const ojson& p = json_member_or_empty(j, "probabilities");
  if (p.is_object()) g.probabilities = {json_num_or(p, "home"), json_num_or(p, "draw"), json_num_or(p, "away")};
  g.top_scores = pairs_from_json(json_member_or_empty(j, "top_scores"));
  g.over_25_prob = json_num_or(j, "over_25_prob");
  g.over_35_prob = json_num_or(j, "over_35_prob");
  g.expected_total_goals = json_num_or(j, "expected_total_goals");
  const ojson& m = json_member_or_empty(j, "score_matrix");
  if (m.is_object())
    for (const auto& [k, v] : m.items())
      if (v.is_number()) g.score_matrix.emplace_back(k, v.get<double>());
  return g;
}

ScoreGrid poisson_score_grid(double home_lambda, double away_lambda, int max_goals) {
  ScoreGrid g;
  g.home_lambda = round_to(home_lambda, 2);
  g.away_lambda = round_to(away_lambda, 2);
  double mass = 0;
  for (int i = 0; i <= max_goals; ++i) {
    for (int j = 0; j <= max_goals; ++j) {
      // Independent Poisson: P(i, j) = pmf(λh, i) × pmf(λa, j). The exact λ values are used here,
      // not the rounded ones stored in the grid.
      double p = poisson_pmf(home_lambda, i) * poisson_pmf(away_lambda, j);
      g.score_matrix.emplace_back(score_label(i, j), p);
      mass += p;
    }
  }
  // The few scores past the grid are shared out over it, so that every figure
  // read from the grid is a share of the whole.
  double home = 0, draw = 0, away = 0, over25 = 0, over35 = 0;
  size_t k = 0;
  for (int i = 0; i <= max_goals; ++i) {
    for (int j = 0; j <= max_goals; ++j, ++k) {
      double& p = g.score_matrix[k].second;
      // The guard leaves the cells as computed when mass is zero, so the division never runs with
      // a zero divisor.
      if (mass > 0) p /= mass;
      if (i > j)
        home += p;
      else if (i == j)
        draw += p;
      else
        away += p;
      // Over 2.5 means three or more total goals; over 3.5 means four or more.
      if (i + j > 2) over25 += p;
      if (i + j > 3) over35 += p;
    }
  }
  auto pct = [](double p) { return round_to(p * 100.0, 1); };
  g.probabilities = {pct(home), pct(draw), pct(away)};
  std::vector<size_t> sorted(g.score_matrix.size());
  for (size_t k = 0; k < sorted.size(); ++k) sorted[k] = k;
  // A stable sort over cell indexes keeps grid order among equal probabilities. Ties therefore go
  // to the lower home score, then the lower away score.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](size_t x, size_t y) { return g.score_matrix[x].second > g.score_matrix[y].second; });
  // At most five entries, fewer on a small grid: max_goals 1 has four cells and gives four.
  for (size_t k = 0; k < sorted.size() && k < 5; ++k)
    g.top_scores.emplace_back(g.score_matrix[sorted[k]].first, pct(g.score_matrix[sorted[k]].second));
  g.over_25_prob = pct(over25);
  g.over_35_prob = pct(over35);
  // The expected total is the sum of the exact λ values, not a figure read from the truncated
  // grid.
  g.expected_total_goals = round_to(home_lambda + away_lambda, 2);
  return g;
}

}  // namespace corvane
