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
  Probs1x2 probs;   // the row's 主/平/客, else the item's own; not present: none
  std::string dir;  // the row's predicted direction; empty: the leader of `probs`
};

// The items of a compared day with their rows' predictions (rows joined by
// match number). Rows whose λ did not go through the calibration (read off the
// market, or made by the fitted model) teach it nothing and are left out, as
// are items without a result.
std::vector<FitItem> fit_items_of_day(const std::vector<MatchRow>& rows, const ComparisonResult& comparison);

// One damped step from `base` over `items`; nullopt when fewer than 6 are usable.
std::optional<CalibParams> fit_calib(const CalibParams& base, const std::vector<FitItem>& items);

// The refit after a day was compared: a step over that day's items from the
// parameters in force, then, when there was one, a step over every compared day
// (`compared_items`, this day included, asked for only then; at least 12 items).
// nullopt: the day taught nothing and the parameters stay.
std::optional<CalibParams> refit_after_compare(const CalibParams& current, const std::vector<FitItem>& day_items,
                                               const std::function<std::vector<FitItem>()>& compared_items);

// The fit items of every archived day with a comparison, oldest first. A
// damaged archive is named once in the log and on standard error, and left out.
std::vector<FitItem> archived_fit_items();

}  // namespace corvane
