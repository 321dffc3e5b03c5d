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
#include <string_view>
#include <vector>

#include "graph/football_data_csv.h"
#include "history/history_db.h"
#include "lambda/calibration.h"
#include "lambda/match_row.h"
#include "model/dixon_coles.h"
#include "lambda/lambda_model.h"

namespace corvane {

// How the recipe's λ are calibrated through the backtest: the default
// parameters throughout, the program's own loop (each day compared as
// `corvane --compare` compares it and the calibration refitted, for the next
// day), or not at all (raw λ; the score grid keeps the default ρ).
enum class CalibrationMode { defaults, loop, none };

struct CalibrationModeInfo {
  CalibrationMode mode;
  std::string_view key;
};
inline constexpr std::array<CalibrationModeInfo, 3> CALIBRATION_MODES = {{
    {CalibrationMode::defaults, "defaults"},
    {CalibrationMode::loop, "loop"},
    {CalibrationMode::none, "none"},
}};
std::string_view calibration_mode_key(CalibrationMode mode);
// nullopt for a key that is none of the table's.
std::optional<CalibrationMode> parse_calibration_mode(std::string_view key);

struct BacktestOptions {
  LambdaModel model = LambdaModel::recipe;
  std::set<std::string> leagues;  // Div codes; empty: every league of the files
  std::set<std::string> seasons;  // "2022-23"; empty: the last two seasons of the files
  bool weekly_refit = false;      // dc: refit once a week instead of every day
  DcOptions dc;
  CalibrationMode calibration = CalibrationMode::loop;
  CalibParams calib = default_calib();  // in force at the start (defaults: throughout)
  // Loop: each day's rows as archived and their results, before they are compared.
  std::function<void(const std::string&, const std::vector<MatchRow>&, const std::vector<HistoryMatch>&)>
      before_compare;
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
  CalibParams calib;  // the calibration in force for the match
};

// The calibration after a refit of the loop.
struct CalibStep {
  std::string date;  // the compared day
  CalibParams calib;
};

struct BacktestRun {
  std::string model;
  CalibrationMode calibration = CalibrationMode::loop;
  CalibParams start_calib;
  std::vector<CalibStep> refits;  // loop only, in date order
  ojson ledger;                   // loop only: the accuracy ledger of the compared days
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
// The table per month (RPS of model and blend, mean λ total, mean home / draw /
// away against the actual shares, and with the loop the parameters at the month's end).
std::string format_backtest_months(const BacktestRun& run);
// The parameters in force after `date` (the start parameters before the first refit).
const CalibParams& calib_after(const BacktestRun& run, const std::string& date);

struct MonthFigures {
  std::string month;  // YYYY-MM
  size_t n = 0;
  double rps_model = 0, rps_blend = 0, rps_market = 0;
  double lambda_total = 0, goals = 0;
  Probs3 mean_p{}, actual{};
};
std::vector<MonthFigures> month_figures(const BacktestRun& run);

// One line per scored match, written as write_user_file writes a chosen path.
void write_backtest_csv(const std::filesystem::path& file, const std::vector<BacktestRun>& runs);

}  // namespace corvane
