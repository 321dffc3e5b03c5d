#pragma once
// The one-shot command-line jobs of the program: the day's run, the results
// update and the comparison of an archived day.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lambda/match_row.h"

namespace corvane {

// Runs the day: analysis, five tickets, archive, every report on standard output.
// Returns the exit status (0, or 1 with the failure on standard error).
int run_cli();
// Writes the plain-text report file of the given rows; returns the path written.
std::filesystem::path _save_reports(const std::vector<MatchRow>& rows,
                                    const std::optional<std::filesystem::path>& path = std::nullopt);
// Fetches the finished results of the last `days` days into the results database.
int run_update_results(int days);
// Judges the archived day against the results database, keeps the ledger and refits.
int run_compare(const std::string& day);

}  // namespace corvane
