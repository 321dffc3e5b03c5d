#pragma once
// "对照赛果": judge a day's rows against the results database, store the
// comparison, keep the ledger, refit the calibration and rescore. One
// implementation for the window's button and `corvane --compare`.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_file.h"
#include "lambda/calibration.h"
#include "lambda/match_row.h"
#include "review/comparison_records.h"

namespace corvane {

struct CompareOutcome {
  ComparisonResult comparison;
  std::optional<CalibParams> calib;  // the calibration in force after a refit
  bool rescored = false;             // rows were rescored and the tickets regenerated
  std::string status;                // the closing status line
};

// `rows` and `tickets` are the day's, changed in place. `regenerate` rebuilds
// the five generated tickets from the rescored rows (the window with its
// footer and filters, the command line without). The compare ticket is the
// comparison text (and the refit note) followed by `footer`. Throws when the
// archive cannot be written or the database cannot be queried.
CompareOutcome compare_day(std::vector<MatchRow>& rows, ojson& tickets, const std::string& day,
                           const std::string& footer,
                           const std::function<ojson(const std::vector<MatchRow>&)>& regenerate);

}  // namespace corvane
