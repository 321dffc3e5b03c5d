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

// The longest window an update fetches, in days before today.
inline constexpr int MAX_UPDATE_DAYS = 730;
// A day is complete, and not fetched again, when a fetch read all its pages at
// least this many days after it and every match of it had a final score...
inline constexpr int SETTLED_AFTER_DAYS = 3;
// ...or at least this many days after it: a match without a score by then was
// called off and never gets one.
inline constexpr int GIVEN_UP_AFTER_DAYS = 30;

struct UpdateResult {
  int fetched = 0;   // match objects received
  int upserted = 0;  // rows written
  int no_score = 0;  // objects that gave no row
  DbStatus sqlite;   // database status after the update
  std::int64_t total = 0;
  // Not part of the record's JSON: how the run went.
  int pages = 0;         // page requests made
  int skipped_days = 0;  // days of the window already complete
  bool stopped = false;  // ended early on request; what was stored stays

  ojson to_json() const;
};

// Where an update stands, after each chunk of days (and once before the first).
struct UpdateProgress {
  int chunks_done = 0;
  int chunks = 0;
  int pages = 0;            // page requests so far
  int stored = 0;           // distinct finished matches written so far
  std::string first, last;  // the chunk just done ("" before the first)
};

struct UpdateOptions {
  int days = 14;  // clamped to 1..MAX_UPDATE_DAYS
  LogFn log;
  std::function<void(const UpdateProgress&)> progress;
  // Asked before every page; true ends the update after what is stored.
  std::function<bool()> stop;
};

// The window is today - days .. today, walked oldest first in chunks of up to
// seven days, leaving out the days fetch_days records as complete. Each chunk's
// rows are written (with the days it completed) as soon as it is read, so an
// update cut short keeps what it stored and the next one goes on from there.
// A failed request, an error answer with a failed HTTP status, or a body that
// is not JSON throws (HttpError) after the chunks before it were stored; a
// database failure rolls back that chunk and throws. `upserted` counts
// distinct match ids.
UpdateResult update_results(const UpdateOptions& options);
UpdateResult update_recent(int days = 14, const LogFn& log = {});
// Whether a recorded day need not be fetched again (the rule above).
bool day_is_complete(const FetchedDay& day);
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
// The default sleeps; against another host than the official one the pauses are
// scaled by CORVANE_RESULTS_PACE (0 to 1), so a mirror or a test server can be read faster.
using WaitFn = std::function<void(double seconds)>;
WaitFn set_results_wait(WaitFn wait);

}  // namespace corvane
