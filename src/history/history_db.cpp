/*
 * Creates, writes and reads the SQLite results database. resolve_jcw_db picks the file and, in an
 * installed build, first seeds it from the shipped copy. store_results creates the file if needed,
 * applies the schema and writes match rows, fetched days and meta keys inside one Transaction;
 * upsert_sqlite is store_results with no days. fetched_days and sqlite_status open the file
 * read-only and return nothing or a default status when it is missing. The JsonField tables map
 * struct members to JSON keys for to_json.
 */
#include "history/history_db.h"

#include <system_error>

#include "base/json_fields.h"
#include "base/local_time.h"
#include "base/paths.h"
#include "history/sqlite_handle.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Every statement is IF NOT EXISTS, so running it on each write leaves an existing file intact and
// adds fetched_days to one that lacks it.
const char* const SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS matches (
  match_id INTEGER PRIMARY KEY,
  match_date TEXT NOT NULL,
  match_num TEXT,
  league TEXT,
  home_team TEXT NOT NULL,
  away_team TEXT NOT NULL,
  goal_line TEXT,
  score TEXT,
  half_score TEXT,
  is_finished INTEGER NOT NULL DEFAULT 1,
  play_results TEXT NOT NULL,
  search_text TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_matches_date ON matches(match_date);
CREATE INDEX IF NOT EXISTS idx_matches_num ON matches(match_num);
CREATE INDEX IF NOT EXISTS idx_matches_league ON matches(league);
CREATE INDEX IF NOT EXISTS idx_matches_home ON matches(home_team);
CREATE INDEX IF NOT EXISTS idx_matches_away ON matches(away_team);
CREATE TABLE IF NOT EXISTS fetched_days (
  day TEXT PRIMARY KEY,
  fetched_on TEXT NOT NULL,
  matches INTEGER NOT NULL,
  unfinished INTEGER NOT NULL
);
)SQL";

// is_finished and play_results are optionals that only get_match fills, hence the _if_present
// entries.
const JsonField<HistoryMatch> MATCH_FIELDS[] = {
    json_field<&HistoryMatch::match_id>("match_id"),
    json_field<&HistoryMatch::match_date>("match_date"),
    json_field<&HistoryMatch::match_num>("match_num"),
    json_field<&HistoryMatch::league>("league"),
    json_field<&HistoryMatch::home_team>("home_team"),
    json_field<&HistoryMatch::away_team>("away_team"),
    json_field<&HistoryMatch::goal_line>("goal_line"),
    json_field<&HistoryMatch::score>("score"),
    json_field<&HistoryMatch::half_score>("half_score"),
    json_field_if_present<&HistoryMatch::is_finished>("is_finished"),
    json_field_if_present<&HistoryMatch::play_results>("play_results"),
    json_field<&HistoryMatch::search_text>("search_text"),
    json_field<&HistoryMatch::play>("play"),
};

const JsonField<DbStatus> STATUS_FIELDS[] = {
    json_field<&DbStatus::exists>("exists"),
    json_field<&DbStatus::count>("count"),
    json_field<&DbStatus::date_min>("date_min"),
    json_field<&DbStatus::date_max>("date_max"),
};

// An aggregate query yields one row even on an empty table; exists is set because the caller has
// already opened the file.
DbStatus read_status(SqliteDb& db) {
  DbStatus st;
  st.exists = true;
  SqliteStatement q(db.handle(), "SELECT COUNT(*), MIN(match_date), MAX(match_date) FROM matches");
  if (q.step()) {
    st.count = q.integer(0);
    st.date_min = q.text(1);
    st.date_max = q.text(2);
  }
  return st;
}

// Rolls back unless committed, so a failure anywhere leaves the file as it was.
class Transaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at once, so a second writer is turned away before any row
  // is inserted.
  explicit Transaction(SqliteDb& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) {
      // ROLLBACK errors are swallowed because a destructor must not throw, least of all while the
      // failed write's exception is unwinding.
      try {
        db_.exec("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void commit() {
    db_.exec("COMMIT");
    done_ = true;
  }

 private:
  SqliteDb& db_;
  bool done_ = false;
};

}  // namespace

ojson HistoryMatch::to_json() const { return write_json_fields(*this, MATCH_FIELDS); }

ojson DbStatus::to_json() const { return write_json_fields(*this, STATUS_FIELDS); }

fs::path resolve_jcw_db() {
  fs::path target = root_dir() / "data" / "jcw_history.db";
  std::error_code ec;
  if (has_resource_dir() && !fs::exists(target, ec)) {
    fs::create_directories(target.parent_path(), ec);
    fs::path shipped = resource_dir() / "data" / "jcw_history.db";
    // fs::equivalent stops a self-copy when resource and root folders are the same place; every
    // filesystem call takes `ec`, so none throws.
    if (fs::is_regular_file(shipped, ec) && !fs::equivalent(shipped, target, ec)) {
      // Copy beside the target and rename, so an interrupted copy never looks like a database.
      fs::path tmp = target;
      tmp += ".copying";
      if (fs::copy_file(shipped, tmp, fs::copy_options::overwrite_existing, ec)) {
        fs::last_write_time(tmp, fs::last_write_time(shipped, ec), ec);
        fs::rename(tmp, target, ec);
      }
      // `ec` holds the last step's outcome, so a failed copy, timestamp or rename removes the
      // temporary file and the target stays absent.
      if (ec) fs::remove(tmp, ec);
    }
  }
  return target;
}

std::int64_t upsert_sqlite(const std::vector<HistoryRow>& rows, const std::optional<fs::path>& db_path) {
  return store_results(rows, {}, db_path);
}

std::int64_t store_results(const std::vector<HistoryRow>& rows, const std::vector<FetchedDay>& days,
                           const std::optional<fs::path>& db_path) {
  // Unlike the readers, the writer creates the parent folder and the file when missing.
  fs::path path = db_path ? *db_path : resolve_jcw_db();
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  SqliteDb db(path, SqliteDb::Mode::read_write_create);
  // The transaction starts before the schema, so table creation and all inserts commit or roll
  // back together.
  Transaction tx(db);
  db.exec(SCHEMA);
  {
    SqliteStatement ins(db.handle(),
                        "INSERT OR REPLACE INTO matches (match_id, match_date, match_num, league, home_team, "
                        "away_team, goal_line, score, half_score, is_finished, play_results, search_text) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& r : rows) {
      // Resetting before each bind reuses one prepared statement; INSERT OR REPLACE overwrites a
      // stored match_id with the new values.
      ins.reset();
      ins.bind(1, r.match_id);
      ins.bind(2, r.match_date);
      ins.bind(3, r.match_num);
      ins.bind(4, r.league);
      ins.bind(5, r.home_team);
      ins.bind(6, r.away_team);
      ins.bind(7, r.goal_line);
      ins.bind(8, r.score);
      ins.bind(9, r.half_score);
      ins.bind(10, static_cast<std::int64_t>(r.is_finished));
      ins.bind(11, r.play_results);
      ins.bind(12, r.search_text);
      ins.step();
    }
  }
  if (!days.empty()) {
    SqliteStatement put(
        db.handle(), "INSERT OR REPLACE INTO fetched_days (day, fetched_on, matches, unfinished) VALUES (?, ?, ?, ?)");
    for (const FetchedDay& d : days) {
      put.reset();
      put.bind(1, d.day);
      put.bind(2, d.fetched_on);
      put.bind(3, static_cast<std::int64_t>(d.matches));
      put.bind(4, static_cast<std::int64_t>(d.unfinished));
      put.step();
    }
  }
  // Read inside the transaction, so the returned count already includes this write.
  DbStatus st = read_status(db);
  if (rows.empty() && !days.empty()) {
    // Only days were recorded: the meta keys describe writes of rows.
    tx.commit();
    return st.count;
  }
  {
    SqliteStatement meta(db.handle(), "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
    auto put = [&](const char* key, const std::string& value) {
      meta.reset();
      meta.bind(1, std::string(key));
      meta.bind(2, value);
      meta.step();
    };
    // total_matches is the whole table's count, not the rows written: 40 rows into 1000 stored, 5
    // of them repeats, gives 1035.
    put("last_incremental_update", now_stamp());
    put("total_matches", std::to_string(st.count));
    // Date keys are skipped, not written empty, when the table has no rows.
    if (!st.date_min.empty()) put("date_min", st.date_min);
    if (!st.date_max.empty()) put("date_max", st.date_max);
  }
  tx.commit();
  return st.count;
}

std::vector<FetchedDay> fetched_days(const std::string& first, const std::string& last,
                                     const std::optional<fs::path>& db_path) {
  fs::path path = db_path ? *db_path : resolve_jcw_db();
  std::error_code ec;
  std::vector<FetchedDay> out;
  if (!fs::exists(path, ec)) return out;
  SqliteDb db(path, SqliteDb::Mode::read_only);
  {
    // A database written before the table existed.
    SqliteStatement has(db.handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'fetched_days'");
    if (!has.step()) return out;
  }
  // Days compare as YYYY-MM-DD text, so string order is date order and both bounds are inclusive.
  SqliteStatement q(db.handle(),
                    "SELECT day, fetched_on, matches, unfinished FROM fetched_days WHERE day >= ? AND day <= ? "
                    "ORDER BY day");
  q.bind(1, first);
  q.bind(2, last);
  while (q.step())
    out.push_back({q.text(0), q.text(1), static_cast<int>(q.integer(2)), static_cast<int>(q.integer(3))});
  return out;
}

DbStatus sqlite_status(const std::optional<fs::path>& db_path) {
  fs::path path = db_path ? *db_path : resolve_jcw_db();
  std::error_code ec;
  if (!fs::exists(path, ec)) return DbStatus{};
  SqliteDb db(path, SqliteDb::Mode::read_only);
  return read_status(db);
}

}  // namespace corvane
