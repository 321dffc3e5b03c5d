#pragma once
// The one-shot command-line jobs of the program: the day's run, the results
// update and the comparison of an archived day.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/results_updater.h"
#include "lambda/lambda_model.h"
#include "lambda/match_row.h"

namespace corvane {

// Runs the day with `model`: analysis, every ticket kind, archive, every report
// on standard output. Returns the exit status (0, or 1 with the failure on
// standard error).
int run_cli(LambdaModel model);
// Writes the plain-text report file of the given rows; returns the path written.
std::filesystem::path save_reports(const std::vector<MatchRow>& rows,
                                   const std::optional<std::filesystem::path>& path = std::nullopt);
// Fetches the finished results of the last `days` days into the results
// database (days already complete are left out), then, when rows were written,
// adds the new finished matches to the graph. Progress: a bar on standard error
// when that is a terminal, else one line a chunk there; the closing lines on
// standard output.
int run_update_results(int days);
// Days from `since` (YYYY-MM-DD) to today, for --since: nullopt with the reason
// in `why` when the day lies in the future or more than MAX_UPDATE_DAYS back.
std::optional<int> days_since(const std::string& since, std::string& why);
// Judges the archived day against the results database, keeps the ledger and refits.
int run_compare(const std::string& day);

}  // namespace corvane
