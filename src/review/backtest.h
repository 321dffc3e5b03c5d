#pragma once
// Walk-forward test of the λ models on played matches: every day of the chosen
// seasons is read as the daily run reads it, with only the matches before that
// day known, and its probabilities are scored against the results and against
// the market's closing odds.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "graph/football_data_csv.h"
#include "lambda/calibration.h"
#include "model/dixon_coles.h"
#include "lambda/lambda_model.h"

namespace corvane {

struct BacktestOptions {
  LambdaModel model = LambdaModel::recipe;
  std::set<std::string> leagues;  // Div codes; empty: every league of the files
  std::set<std::string> seasons;  // "2022-23"; empty: the last two seasons of the files
  bool weekly_refit = false;      // dc: refit once a week instead of every day
  DcOptions dc;
  CalibParams calib = default_calib();
  // Days done and days in all, after each day.
  std::function<void(size_t, size_t)> progress;
};

using Probs3 = std::array<double, 3>;  // home win, draw, away win

struct BacktestPrediction {
  CsvMatch match;
  std::string season;
  std::string model;                                // the model that made the λ ("recipe" where dc had nothing to fit)
  double raw_home_lambda = 0, raw_away_lambda = 0;  // before calibration
  double home_lambda = 0, away_lambda = 0;          // the λ of the score grid
  double rho = 0;
  Probs3 model_p{}, blend_p{}, market_p{}, base_p{};
  std::string model_dir, blend_dir;  // "主", "平", "客" as the summaries call them
  bool in_reasonable = false;        // the result is a 合理 score
  bool in_top3 = false;
};

struct BacktestRun {
  std::string model;
  std::vector<std::string> seasons;
  std::vector<BacktestPrediction> predictions;  // in date order
};

// "2022-23" for a date from July 2022 to June 2023.
std::string season_of(const std::string& date);
// "2223", "2022-23" and "2022/23" all name the season "2022-23"; nullopt otherwise.
std::optional<std::string> parse_season(const std::string& text);

// Matches of any order; those without odds are read for the history but not scored.
BacktestRun run_backtest(const std::vector<CsvMatch>& matches, const BacktestOptions& options);

// Ranked probability score of three ordered outcomes (0 home, 1 draw, 2 away).
double rps(const Probs3& p, int outcome);
double log_loss(const Probs3& p, int outcome);

// The table per league and over all: scores of model, shown blend, market and
// base rate with paired differences against the market, hit rates, score
// coverage and mean λ total against goals.
std::string format_backtest_table(const BacktestRun& run);
// One line per scored match, written as write_user_file writes a chosen path.
void write_backtest_csv(const std::filesystem::path& file, const std::vector<BacktestRun>& runs);

}  // namespace corvane
