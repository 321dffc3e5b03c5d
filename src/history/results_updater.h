#pragma once
// Fetches the finished matches of the last days from the official results API
// (page by page, week by week) into the results database.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "base/log_fn.h"
#include "history/history_db.h"

namespace corvane {

struct UpdateResult {
  int fetched = 0;   // match objects received
  int upserted = 0;  // rows written
  int no_score = 0;  // objects that gave no row
  DbStatus sqlite;   // database status after the update
  std::int64_t total = 0;

  ojson to_json() const;
};

// Days clamped to 1..90; the window is today - days .. today. A failed request,
// an error answer with a failed HTTP status, or a body that is not JSON throws
// (HttpError) and nothing is written; a database failure rolls back and throws.
// `upserted` counts distinct match ids.
UpdateResult update_recent(int days = 14, const LogFn& log = {});
std::vector<ojson> fetch_days(int days, const LogFn& log = {});
std::vector<ojson> fetch_range(const std::string& begin, const std::string& end, const LogFn& log = {});
// One page, retrying the rate limit; other error answers with an HTTP 2xx status
// are returned as they came, with any other status they throw HttpError (status).
ojson api_get(const std::string& begin, const std::string& end, int page, const LogFn& log = {});
// A database row, or nullopt when the object has no full-time score (goals 0..999),
// no id (a whole number 0 .. 2^63-1), no full date or no home name. Names are cut
// to MAX_NAME_BYTES.
std::optional<HistoryRow> api_to_sqlite_row(const ojson& match);

// How the updater waits between requests (seconds). Tests replace it; returns the previous one.
using WaitFn = std::function<void(double seconds)>;
WaitFn set_results_wait(WaitFn wait);

}  // namespace corvane
