/*
 * Wraps SQLite connections and prepared statements: each failing call throws std::runtime_error
 * carrying SQLite's own message, and each object closes or finalizes its handle in its destructor.
 * A statement keeps the connection pointer it was prepared on for those messages, so the
 * connection must outlive its statements.
 */
#include "history/sqlite_handle.h"

#include <stdexcept>
#include <system_error>

#include <sqlite3.h>

namespace corvane {

namespace {
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  // With no connection there is no SQLite message to read, so the fixed text is used.
  throw std::runtime_error("SQLite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    fail(db, "prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be destroyed right after
  // binding.
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
}

void SqliteStatement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
}

void SqliteStatement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
}

void SqliteStatement::bind(int index, const std::optional<std::string>& text) {
  if (text)
    bind(index, *text);
  else
    bind_null(index);
}

bool SqliteStatement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, such as busy or a constraint failure, throws; fail never returns.
  fail(db_, "step");
}

void SqliteStatement::reset() {
  // Earlier bindings are cleared too, so a parameter not bound again reads as NULL on the next
  // step.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string SqliteStatement::text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (!p) return "";
  // The length comes from sqlite3_column_bytes, read after the text conversion, so embedded NUL
  // bytes are kept.
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::int64_t SqliteStatement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string SqliteStatement::column_name(int col) const {
  const char* n = sqlite3_column_name(stmt_, col);
  return n ? n : "";
}

int SqliteStatement::column_count() const { return sqlite3_column_count(stmt_); }

namespace {

// A journal or write-ahead log beside the file: a write was cut short (or is
// running). Only a connection that may write can roll a hot journal back.
bool journal_beside(const std::filesystem::path& path) {
  std::error_code ec;
  for (const char* suffix : {"-journal", "-wal"}) {
    std::filesystem::path side = path;
    side += suffix;
    if (std::filesystem::exists(side, ec)) return true;
  }
  return false;
}

}  // namespace

SqliteDb::SqliteDb(const std::filesystem::path& path, Mode mode) {
  int flags = mode == Mode::read_only ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Opened read-write (never created) so that the first read rolls the journal
  // back; a folder we may not write to still gets the read-only open.
  if (mode == Mode::read_only && journal_beside(path)) {
    // Without SQLITE_OPEN_CREATE, a missing file is not created by this open.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      // Waits up to five seconds on a locked database before a call reports busy.
      sqlite3_busy_timeout(db_, 5000);
      return;
    }
    // sqlite3_open_v2 may leave a handle even when it fails, so it is closed before the plain
    // open.
    sqlite3_close(db_);
    db_ = nullptr;
  }
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("SQLite: open " + path.string() + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

void SqliteDb::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The message from sqlite3_exec is preferred, and it is released with sqlite3_free.
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw std::runtime_error("SQLite: " + msg);
  }
}

}  // namespace corvane
