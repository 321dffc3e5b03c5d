#pragma once
// The results database data/jcw_history.db: its place, schema, rows and status.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json_file.h"

namespace corvane {

// One row of `matches`, the twelve columns in schema order.
struct HistoryRow {
  std::int64_t match_id = 0;
  std::string match_date;  // YYYY-MM-DD
  std::string match_num;
  std::string league;
  std::string home_team;
  std::string away_team;
  std::optional<std::string> goal_line;  // none when the match had no line
  std::string score;                     // "h:a"
  std::optional<std::string> half_score;
  int is_finished = 1;
  std::string play_results;  // compact JSON
  std::string search_text;
};

// One finished match as the queries return it, `play` decoded.
struct HistoryMatch {
  std::int64_t match_id = 0;
  std::string match_date;
  std::string match_num;
  std::string league;
  std::string home_team;
  std::string away_team;
  std::optional<std::string> goal_line;
  std::string score;
  std::optional<std::string> half_score;
  std::string search_text;
  ojson play = ojson::object();
  // Filled by get_match only.
  std::optional<std::int64_t> is_finished;
  std::optional<std::string> play_results;

  ojson to_json() const;
};

struct DbStatus {
  bool exists = false;
  std::int64_t count = 0;
  std::string date_min;  // "" when the table is empty
  std::string date_max;

  ojson to_json() const;
};

// ROOT/data/jcw_history.db. An installed build with a shipped copy in its
// resource folder copies it there first when the file is missing.
std::filesystem::path resolve_jcw_db();
// Insert-or-replace by match_id, meta keys, one transaction; returns the row
// count after the write. Any failure rolls back and throws.
std::int64_t upsert_sqlite(const std::vector<HistoryRow>& rows,
                           const std::optional<std::filesystem::path>& db_path = std::nullopt);
// One day of a results window whose pages were all read: the day it was
// fetched on, the match objects dated that day and how many had no final score.
// Kept in the table fetched_days, so that a later update knows what it need not
// fetch again.
struct FetchedDay {
  std::string day;  // YYYY-MM-DD
  std::string fetched_on;
  int matches = 0;
  int unfinished = 0;
};

// upsert_sqlite, and the days the rows complete, in the same transaction: a
// day is never recorded without its rows. Rows may be empty (days without a
// finished match); nothing may be both empty.
std::int64_t store_results(const std::vector<HistoryRow>& rows, const std::vector<FetchedDay>& days,
                           const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The recorded days from `first` to `last`; none when the file or the table is missing.
std::vector<FetchedDay> fetched_days(const std::string& first, const std::string& last,
                                     const std::optional<std::filesystem::path>& db_path = std::nullopt);

// Nothing is created for a missing file.
DbStatus sqlite_status(const std::optional<std::filesystem::path>& db_path = std::nullopt);

}  // namespace corvane
