#pragma once
// Score model of one λ pair: Poisson grid with a Dixon-Coles correction, the
// three score groups, home/draw/away with the market blend, the handicap
// reading, the report text, and the score pickers of the ticket texts.
#include <optional>
#include <string>
#include <vector>

#include "base/json_file.h"
#include "lambda/calibration.h"
#include "lambda/match_row.h"
#include "lambda/score_records.h"
#include "base/poisson.h"

namespace corvane {

inline constexpr double REASONABLE_P = 0.04;
inline constexpr double SECONDARY_P = 0.035;
inline constexpr double UNREASONABLE_P = 0.015;

struct ScoreGroups {
  std::vector<ScoreProb> reasonable;
  std::vector<ScoreProb> secondary;
  std::vector<ScoreProb> unreasonable;
};

// All (max_goals+1)^2 scores, normalised, most likely first (stable: grid order on ties).
std::vector<ScoreProb> score_distribution(double home_lambda, double away_lambda, int max_goals = MAX_GOALS,
                                          double rho = 0.0);
ScoreGroups classify_scores(const std::vector<ScoreProb>& dist, double home_lambda, double away_lambda);

// null, "", "-" and non-numbers give nullopt; "＋1" and " +1 " give 1.
std::optional<double> parse_goal_line(const ojson& raw);
std::string handicap_read(double home_lambda, double away_lambda, std::optional<double> goal_line);
// Market probabilities from win/draw/loss odds; nullopt when unusable.
std::optional<Probs1x2> had_1x2(const ojson& had);

// Reads the calibration file for dc_rho and dir_gap.
LambdaSummary summarize_lambda(double home_lambda, double away_lambda, std::optional<double> goal_line = std::nullopt,
                               const ojson& had = nullptr);
// The same with the given parameters (dc_rho and dir_gap) in place of the file.
LambdaSummary summarize_lambda_with(const CalibParams& calib, double home_lambda, double away_lambda,
                                    std::optional<double> goal_line = std::nullopt, const ojson& had = nullptr);

std::vector<ScoreProb> pick_hot_scores(const LambdaSummary& s, int n = 3);
std::vector<ScoreProb> pick_draw_scores(const LambdaSummary& s, int n = 3);
// "让胜", "让平", "让负"; nullopt when there is no line.
std::optional<std::string> score_vs_line(int home_goals, int away_goals, std::optional<double> goal_line);
std::vector<ScoreProb> pick_cover_scores(const LambdaSummary& s, std::optional<double> goal_line, int n = 3);
std::vector<ScoreProb> pick_hot_not_cover(const LambdaSummary& s, std::optional<double> goal_line, int n = 4);

std::string format_report(const std::string& title, const std::string& home, const std::string& away,
                          const LambdaSummary& s, const std::string& extra = "");

// Recomputes a row under the current calibration from its raw λ (or its
// calibrated λ for older rows). Rows without λ are left untouched.
MatchRow& rescore_row(MatchRow& row);
// The same under the given parameters in place of the file's.
MatchRow& rescore_row(MatchRow& row, const CalibParams& calib);

}  // namespace corvane
