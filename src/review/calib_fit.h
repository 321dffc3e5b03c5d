#pragma once
// Refits the calibration from compared results. Updates are damped (blend with
// the current values, small steps, clamps) so a few days cannot throw the model.
// The fit itself reads and writes no file: `corvane --compare` feeds it the
// archives, the backtest its own compared days, through the same steps.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lambda/calibration.h"
#include "lambda/match_row.h"
#include "review/comparison_records.h"

namespace corvane {

// One judged match as the refit reads it: the comparison item (gd, total and
// actual are read) and what its row predicted.
struct FitItem {
  ComparisonItem item;
  Probs1x2 probs;  // the row's 主/平/客, else the item's own; not present: none
  // The row's λ before calibration and its league: with them the refit judges
  // the parameters it starts from, not those in force when the row was made.
  std::optional<double> raw_home_lambda;
  std::optional<double> raw_away_lambda;
  std::string league;
};

// The range each fitted parameter is kept in (the file's readers accept wider).
struct FitBounds {
  double lo, hi;
};
inline constexpr FitBounds TOTAL_SCALE_FIT = {0.76, 1.05};
inline constexpr FitBounds HOME_SHIFT_FIT = {-0.22, 0.35};
inline constexpr FitBounds GD_SHRINK_FIT = {0.45, 1.0};
inline constexpr FitBounds FAV_FADE_FIT = {0.1, 0.45};
inline constexpr FitBounds DIR_GAP_FIT = {0.03, 0.3};  // a stored 0 would read as unset

// The items of a compared day with their rows' predictions (rows joined by
// match number). Rows whose λ did not go through the calibration (read off the
// market, or made by the fitted model) teach it nothing and are left out, as
// are items without a result.
std::vector<FitItem> fit_items_of_day(const std::vector<MatchRow>& rows, const ComparisonResult& comparison);

// One damped step from `base` over `items`; nullopt when fewer than 6 are usable.
std::optional<CalibParams> fit_calib(const CalibParams& base, const std::vector<FitItem>& items);

// The refit after a day was compared, from the parameters in force: nothing
// when the day has fewer than 6 usable items; else one step over every compared
// day (`compared_items`, this day included, asked for only then) when they are
// 12 or more, or over the day's items alone. nullopt: the parameters stay.
std::optional<CalibParams> refit_after_compare(const CalibParams& current, const std::vector<FitItem>& day_items,
                                               const std::function<std::vector<FitItem>()>& compared_items);

// The fit items of every archived day with a comparison, oldest first. A
// damaged archive is named once in the log and on standard error, and left out.
std::vector<FitItem> archived_fit_items();

}  // namespace corvane
