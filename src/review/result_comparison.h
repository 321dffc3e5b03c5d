#pragma once
// Judging an archived day against the finished results, and the running
// accuracy ledger exports/lambda_reports/lambda_accuracy.json.
#include <filesystem>
#include <string>
#include <vector>

#include "history/history_db.h"
#include "lambda/match_row.h"
#include "review/comparison_records.h"

namespace corvane {

// One item per row with a summary; results come from the results database
// (an absent database gives items without result). A database that cannot be
// queried throws.
ComparisonResult compare_archive_rows(const std::vector<MatchRow>& rows);
// The same judgement against the given finished matches (found by match number,
// else by home and away team).
ComparisonResult judge_rows(const std::vector<MatchRow>& rows, const std::vector<HistoryMatch>& results);

// Sets the day's entry of the ledger and rebuilds `overall`; other keys are kept.
// A ledger that cannot be read is kept beside it as lambda_accuracy.json.bad-YYYYMMDD-HHMMSS.
void merge_accuracy(const std::string& day, const ComparisonSummary& summary);
// The same change to a ledger held in memory.
void add_to_ledger(ojson& ledger, const std::string& day, const ComparisonSummary& summary);

std::filesystem::path accuracy_file();

}  // namespace corvane
