#pragma once
// Calibration of graph λ: shrinks totals and goal differences and weakens the
// home bias before any score is computed. Parameters live in lambda_calib.json,
// read afresh on every call so that a refit applies at once.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_file.h"
#include "lambda/score_records.h"

namespace corvane {

// One parameter set; also the content of the calibration file. A stored null
// is kept as such (nullopt) and read with each user's fallback.
struct CalibParams {
  std::optional<double> total_scale;
  std::optional<double> gd_shrink;
  std::optional<double> home_shift;
  std::optional<double> dc_rho;
  std::optional<double> dir_gap;
  std::optional<double> fav_fade;
  std::optional<double> near_draw_p;   // carried, not read by any computation
  std::optional<double> near_draw_gd;  // carried likewise
  std::optional<long long> n_fitted;
  std::optional<std::string> note;
  std::optional<ojson> leagues;  // hand-written per-league overrides, kept verbatim

  ojson to_json() const;
  // Numbers out of their sensible bounds or not finite keep the default.
  static CalibParams from_json(const ojson& j);
  bool operator==(const CalibParams&) const = default;
};

// A calibration record read: its parameters, and the keys whose values were out
// of bounds or not finite (those keep the default).
struct CalibReading {
  CalibParams params;
  std::vector<std::string> invalid;
};
CalibReading read_calib_params(const ojson& j);

// The defaults in force when no file exists.
CalibParams default_calib();

// ROOT/exports/lambda_reports/lambda_calib.json
std::filesystem::path calib_file();

// The file's parameters over the defaults; the defaults when the file is
// missing or damaged (unreadable, over SMALL_FILE_MAX_BYTES, not JSON, too
// deep, not an object), with a warning once per process.
CalibParams load_calib();
// Replaces the file atomically (a concurrent reader sees the old or the new
// file, never a part); a damaged file is first kept aside (keep_bad_file).
// Throws on write failure. Returns the path written.
std::filesystem::path save_calib(const CalibParams& calib);

// Calibrated (λ主, λ客), each rounded to 3 decimals. Without `calib` the file is read.
std::pair<double, double> calibrate_lambdas(double home_lambda, double away_lambda,
                                            const std::optional<CalibParams>& calib = std::nullopt,
                                            std::string_view league = "");

// Dixon-Coles low-score factor; 1 away from 0:0, 0:1, 1:0, 1:1.
double dixon_coles_tau(int h, int a, double lh, double la, double rho);

// The most likely outcome, or a draw when its lead over the second is below
// `gap`. Equal probabilities keep the order home, draw, away.
Direction outcome_from_probs(double p_home, double p_draw, double p_away, double gap = 0.07);

// A parameter read with a fallback: missing, null and 0 give `fallback`.
double calib_value(const std::optional<double>& v, double fallback);

}  // namespace corvane
