#pragma once
// The accuracy ledger as a series over the days, for the window's chart.
#include <optional>
#include <string>
#include <vector>

#include "base/json_file.h"

namespace corvane {

struct AccuracyPoint {
  std::string day;
  std::optional<double> dir_hit;         // percent
  std::optional<double> reasonable_hit;  // percent of matched results inside 合理
  std::optional<double> running_dir;     // direction hit rate over this and every earlier day
};

struct AccuracySeries {
  std::vector<AccuracyPoint> days;  // in ledger order
  std::optional<double> overall_dir;
  std::optional<double> overall_reasonable;
};

// nullopt when the ledger is missing, not an object or has no days. The running
// rate weighs days as the ledger's overall does (by each day's judged count).
std::optional<AccuracySeries> accuracy_series(const std::optional<ojson>& ledger);

}  // namespace corvane
